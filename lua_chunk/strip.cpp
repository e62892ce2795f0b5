/*
 * Strips the source name, line table, local and upvalue names from a function and, recursively,
 * its nested functions.
 */
#include "lua_chunk/chunk.h"

namespace qd5::lua {

void strip_debug_information(Function& function) {
    function.source.reset();
    function.line_info.clear();
    function.locals.clear();
    function.upvalue_names.clear();
    for (Function& nested : function.functions) {
        strip_debug_information(nested);
    }
}

}  // namespace qd5::lua
