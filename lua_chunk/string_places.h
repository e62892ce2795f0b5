#pragma once
// Every string constant of a chunk, where it is and whether translators may change it, and the
// translatable ones grouped into catalogue entries: one per (table key path, text), as xgettext
// makes one entry of a text wherever it stands. A constant stored under several key paths stands
// in an entry for each; the first holds the constant's other uses too. The catalogue, translate
// and the carrying over of older catalogues all read the chunk through this.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lua_chunk/chunk.h"
#include "lua_chunk/constant_uses.h"
#include "lua_chunk/key_paths.h"
#include "po/po.h"

namespace qd5::lua {

struct StringPlace {
    std::vector<std::size_t> nesting;  // function numbers from the main chunk down
    std::size_t constant = 0;
    std::string text;
    std::string position;  // "main/0/2 k5": the function's path and the constant's number
    std::int64_t line_defined = 0;
    std::optional<std::string> source_line;  // "file.lua:12", with debug information only
    ConstantUses uses;
    std::vector<KeyedStore> keyed;  // none when stored under no key (key_paths.h)
    // Why the text must stay as it is ("table key", "pattern", ...); empty when translatable.
    std::vector<std::string> protection;
};

// A constant under one of its key paths: keyed[store] of places[place], or the constant's only
// entry (store 0) when it has no key path.
struct PlaceUnderKey {
    std::size_t place = 0;
    std::size_t store = 0;
};

// A catalogue entry: msgctxt (none when empty), msgid, and the places it stands for.
struct StringEntry {
    std::string context;
    std::string text;
    std::vector<PlaceUnderKey> places;
};

using po::EntryKey;  // (context, text)

struct ChunkStrings {
    std::vector<StringPlace> places;   // functions in the order luac lists them
    std::vector<StringEntry> entries;  // in the order of their first places
    std::map<EntryKey, std::size_t> entry_of;
    std::map<std::string, std::size_t> place_at;  // by position
    std::size_t protected_places = 0;
    // entry_under[place][store]: the entry that place stands in under that key path.
    std::vector<std::vector<std::size_t>> entry_under;
};

// The key path of a place's store, empty for a constant stored under none.
std::string key_path_of(const StringPlace& place, std::size_t store);

ChunkStrings chunk_strings(const Chunk& chunk);

// Whether an entry's text looks like a name handed to the engine (code_like.h), judged by every
// place of it.
bool shaped_like_identifier(const ChunkStrings& strings, const StringEntry& string);

// The function `nesting` leads to.
Function& function_at(Chunk& chunk, const std::vector<std::size_t>& nesting);

}  // namespace qd5::lua
