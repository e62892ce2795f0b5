#pragma once
// What the chunk reader and writer agree on: the header's fixed bytes, the constant tags, and
// the widths both handle.

#include <cstdint>
#include <string_view>

#include "lua_chunk/chunk.h"

namespace qd5::lua::format {

constexpr std::string_view signature = "\x1bLua";
constexpr std::uint8_t version = 0x51;
constexpr std::uint8_t official_format = 0;

enum ConstantTag : std::uint8_t { nil_tag = 0, boolean_tag = 1, number_tag = 3, string_tag = 4 };

// Lua 5.1 itself stops loading at this depth ("code too deep"); so do we, before the stack
// does.
constexpr int max_function_depth = 200;

// Throws ChunkError naming the header field (and its offset) whose width neither side handles.
void check_widths(const ChunkHeader& header);

}  // namespace qd5::lua::format
