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

    // What it adds to the chunk, in bytes: negative when it shrank.
    std::int64_t growth() const;
};

// Every (original, translation) pair of string constants that differ, most grown first; nothing
// when the two are not one script (other functions, or constants of other counts or kinds).
std::optional<std::vector<ChangedString>> changed_strings(const Chunk& original,
                                                          const Chunk& translated);

}  // namespace qd5::lua
