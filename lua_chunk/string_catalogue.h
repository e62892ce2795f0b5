#pragma once
// A chunk's translatable strings as a PO catalogue for translators, and a filled-in catalogue put
// back into the chunk. An entry is named by what stays when the script grows: msgctxt the table
// key path the text is stored under (none when there is none), msgid the text itself. A text
// standing in several places is one entry, and its translation goes to every place; the places
// ("main/0/2 k5": the function's path from the main chunk and the constant's number) are
// comments. Code-like texts (code_like.h) come translated as themselves, with a note saying so.
// Strings that must stay as they are (table keys, global names, compared values, patterns, module
// names, data that is no text) are left out (string_places.h).

#include <cstddef>
#include <source_location>
#include <string>
#include <vector>

#include "base/errors.h"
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

struct CatalogueHeader {
    std::string project;        // Project-Id-Version: what the chunk is
    std::string revision_date;  // PO-Revision-Date, "YYYY-MM-DD HH:MM+ZONE"
};

// A header entry, then one entry per translatable (key path, text), in the order of their first
// places. Texts with string.format directives carry the flag lua-format, so that msgfmt -c
// checks their translations.
PoCatalogue string_catalogue(const Chunk& chunk, const CatalogueHeader& header);

struct CarriedOver {
    std::size_t carried = 0;               // entries of `fresh` given a translation
    std::vector<std::string> unplaced;     // previous entries naming no string of the chunk
    std::vector<std::string> conflicting;  // previous entries translating a text differently
};

// The translations of `previous`, a catalogue of this chunk in any of its forms (entries named
// by position, as catalogues were written before, or by key path and text), put into `fresh`,
// this chunk's catalogue. A text translated two ways keeps the first, marked fuzzy.
CarriedOver carry_over(PoCatalogue& fresh, const Chunk& chunk, const PoCatalogue& previous);

struct Translation {
    Chunk chunk;
    std::size_t replaced = 0;      // constants whose text changed
    std::size_t translated = 0;    // entries put in
    std::size_t fuzzy = 0;         // entries with a translation marked fuzzy, left out
    std::size_t untranslated = 0;  // the chunk's entries with no translation in the catalogue
    std::size_t code_like = 0;     // code-like entries (code_like.h) left as they are
    std::size_t kept = 0;          // constants that must stay as they are
};

// What a translator may let through on purpose.
struct TranslationAllowances {
    bool percent_changes = false;  // translations whose % items differ from their msgid's
    bool code_changes = false;     // translations of code-like texts
};

// The chunk with each entry's non-empty, non-fuzzy msgstr in place of its text, at every place.
// Throws TranslationError listing every entry that names no string of the chunk (with the
// msgctxt its text stands under, if any), every entry repeated, every translation of a string
// that must stay as it is and, unless allowed, every translation whose % items differ from its
// msgid's (percent_item_change) and every translation of a code-like text; then nothing is
// replaced.
Translation apply_translations(const Chunk& chunk, const PoCatalogue& catalogue,
                               const TranslationAllowances& allowed = {});

}  // namespace qd5::lua
