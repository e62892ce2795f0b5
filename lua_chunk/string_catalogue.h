#pragma once
// A chunk's string constants as a PO catalogue for translators, and a filled-in catalogue put
// back into the chunk. Each entry's msgctxt names its place: the function's path from the main
// chunk ("main", "main/0", "main/0/2": nested functions by number) and the constant's number,
// as in "main/0/2 k5".

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

#include "archive/errors.h"
#include "lua_chunk/chunk.h"
#include "lua_chunk/po.h"

namespace qd5::lua {

// A catalogue that does not belong to the chunk, or translates what must stay as it is.
class TranslationError : public Error {
  public:
    explicit TranslationError(const std::string& message,
                              std::source_location where = std::source_location::current())
        : Error("translation refused", message, where) {}
};

// Marks the entries of constants that must stay as they are: table keys, global names, compared
// values, and strings holding byte 0x04 (shown as U+2404: gettext reserves that byte).
constexpr std::string_view fixed_flag = "qd5-fixed";

struct CatalogueHeader {
    std::string project;        // Project-Id-Version: what the chunk is
    std::string revision_date;  // PO-Revision-Date, "YYYY-MM-DD HH:MM+ZONE"
};

// A header entry, then one entry per string constant, functions in the order luac lists them.
PoCatalogue string_catalogue(const Chunk& chunk, const CatalogueHeader& header);

struct Translation {
    Chunk chunk;
    std::size_t replaced = 0;  // constants whose text changed
};

// The chunk with each string constant whose entry has a non-empty msgstr, not marked fuzzy,
// replaced by it. Throws TranslationError listing every entry whose msgctxt names no string
// constant or whose msgid is not that constant, and every changed translation of a fixed
// constant; then nothing is replaced.
Translation apply_translations(const Chunk& chunk, const PoCatalogue& catalogue);

}  // namespace qd5::lua
