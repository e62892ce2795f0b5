#pragma once
// How a function's instructions use its constants. A function holds each distinct constant
// once, so a string that is a table key, a global's name or compared somewhere is the same
// constant as the text it looks like: translating it changes what the script does.

#include <cstddef>
#include <optional>
#include <vector>

#include "lua_chunk/chunk.h"

namespace qd5::lua {

struct ConstantUses {
    bool value = false;        // LOADK, and RK operands of arithmetic and table values
    bool table_key = false;    // GETTABLE, SETTABLE, SELF; also of a register LOADK filled
    bool global_name = false;  // GETGLOBAL, SETGLOBAL
    bool comparison = false;   // EQ, LT, LE; also of a register LOADK filled
    bool pattern = false;      // loaded as the pattern of find, match, gmatch or gsub
    bool module_name = false;  // loaded as the argument of require or module
    // Loaded as an argument of a call, or stored in a table made for one (`f{name = "jeep"}`):
    // a name handed over, maybe.
    bool argument = false;

    // Whether the script behaves differently once the constant's text changes.
    bool fixed() const { return table_key || global_name || comparison || pattern || module_name; }
    // The first instruction naming the constant; none for a constant no instruction names.
    std::optional<std::size_t> first_instruction;
};

// One entry per constant of `function` (its own, not its nested functions'). Throws ChunkError
// when an instruction names a constant the function does not have. Patterns and module names are
// found where the call names its function directly (`s:find("%d+")`, `string.gsub(s, "x", y)`,
// `require "pl.utils"`); one held in a local first is not.
std::vector<ConstantUses> constant_uses(const Function& function);

}  // namespace qd5::lua
