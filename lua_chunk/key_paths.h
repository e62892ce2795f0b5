#pragma once
// The table key path a string constant is stored under, read from the instructions alone so
// that stripped chunks have it too: "title_start" for `return { title_start = "..." }`,
// "menu.pause.title" for `menu.pause.title = "..."` or nested constructors, "tips" for the items
// of `tips = { "...", "..." }`, "[3]" for a number key. A global's name starts the path; a
// local's or an upvalue's table starts it with the first key. The instructions are followed in
// order, without their jumps: a path is what the code most plainly says.

#include <string>
#include <vector>

#include "lua_chunk/chunk.h"

namespace qd5::lua {

// One path per constant of `function` (its own), empty for a constant stored under none; the
// first place wins for a constant stored under several keys. `header` says how numbers are kept.
std::vector<std::string> key_paths(const Function& function, const ChunkHeader& header);

}  // namespace qd5::lua
