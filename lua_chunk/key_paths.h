#pragma once
// The table key path a string constant is stored under, read from the instructions alone so
// that stripped chunks have it too: "title_start" for `return { title_start = "..." }`,
// "menu.pause.title" for `menu.pause.title = "..."` or nested constructors, "tips" for the items
// of `tips = { "...", "..." }`, "[3]" for a number key. A global's name starts the path; a
// local's or an upvalue's table starts it with the first key. The instructions are followed in
// order, without their jumps: a path is what the code most plainly says.

#include <cstddef>
#include <string>
#include <vector>

#include "lua_chunk/chunk.h"

namespace qd5::lua {

// An instruction operand that names a constant.
struct ConstantSite {
    enum class Operand { bx, c };  // LOADK's constant, or the value SETTABLE stores
    std::size_t pc = 0;
    Operand operand = Operand::bx;

    bool operator==(const ConstantSite&) const = default;
};

// A key path a constant is stored under, and the operands that put it there: pointed at another
// constant, they store that one under this path alone.
struct KeyedStore {
    std::string path;
    std::vector<ConstantSite> sites;
};

// For each constant of `function` (its own), every path it is stored under, in the order of
// their first stores; none for a constant stored under no key. `header` says how numbers are
// kept.
std::vector<std::vector<KeyedStore>> key_paths(const Function& function, const ChunkHeader& header);

}  // namespace qd5::lua
