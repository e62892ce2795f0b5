#pragma once
// The string constants a translation changed: a chunk and its translation compared function by
// function, so that a team whose chunk outgrew its slot sees which texts to shorten.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lua_chunk/chunk.h"

namespace qd5::lua {

struct ChangedString {
    std::string original;
    std::string translation;
    std::size_t places = 0;  // constants holding this original with this translation
    // Of those, constants added beside the original's (a key path's own translation), each
    // costing its whole record of `constant_overhead` bytes and the text.
    std::size_t added = 0;
    std::size_t constant_overhead = 0;

    // What it adds to the chunk, in bytes: negative when it shrank.
    std::int64_t growth() const;
};

// Every (original, translation) pair of string constants that differ, most grown first; nothing
// when the two are not one script (other functions, constants of other kinds, instructions that
// differ beyond naming a constant added for a place's own translation).
std::optional<std::vector<ChangedString>> changed_strings(const Chunk& original,
                                                          const Chunk& translated);

}  // namespace qd5::lua
