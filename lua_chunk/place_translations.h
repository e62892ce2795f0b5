#pragma once
// Translations put into a chunk place by place. A function holds each text once, so two key
// paths sharing a constant get different translations only through a second constant: the
// operands that store the text under the other path are pointed at a constant of its own, where
// the operand can name one (RK operands reach constants 0..255, LOADK's up to 2^18-1).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lua_chunk/chunk.h"
#include "lua_chunk/string_places.h"

namespace qd5::lua {

struct PlacedTranslations {
    Chunk chunk;
    std::size_t replaced = 0;  // places whose text changed
    std::size_t added = 0;     // constants added for a place's own translation
    // Entries that cannot have a translation of their own, with why: (entry number, reason).
    std::vector<std::pair<std::size_t, std::string>> refused;
};

// What an entry puts in: its translation, or none to keep its text; an entry the catalogue lacks
// follows its text's first key path, as catalogues written before each path had its own entry.
struct EntryText {
    std::optional<std::string> translation;
    bool in_catalogue = true;
};

// `chunk` with strings.entries[i]'s text replaced by texts[i]'s translation at every place. When
// anything is refused, the chunk is left as it was.
PlacedTranslations place_translations(const Chunk& chunk, const ChunkStrings& strings,
                                      const std::vector<EntryText>& texts);

}  // namespace qd5::lua
