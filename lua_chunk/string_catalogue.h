#pragma once
// A chunk's translatable strings as a PO catalogue for translators, and a filled-in catalogue put
// back into the chunk. An entry is named by what stays when the script grows: msgctxt the table
// key path the text is stored under (none when there is none), msgid the text itself. A text
// standing in several places under one key path is one entry, and its translation goes to every
// place; under other key paths it is other entries, which may be translated otherwise where the
// script allows it (place_translations.h). The places ("main/0/2 k5": the function's path from
// the main chunk and the constant's number) and the text's other key paths are comments. Code-like
// and identifier-shaped texts (code_like.h) come translated as themselves, with a note saying so.
// Strings that must stay as they are (table keys, global names, compared values, patterns, module
// names, data that is no text) are left out (string_places.h).

#include <cstddef>
#include <source_location>
#include <string>
#include <vector>

#include "base/errors.h"
#include "lua_chunk/chunk.h"
#include "po/carry_over.h"
#include "po/po.h"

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
po::PoCatalogue string_catalogue(const Chunk& chunk, const CatalogueHeader& header);

// The translations of `previous`, a catalogue of this chunk in any of its forms (entries named
// by position, as catalogues were written before, or by key path and text), carried into
// `fresh`, this chunk's catalogue, as po/carry_over.h carries them: an entry named by position
// gives its translation to every key path of its constant. A translation left over is gone when
// its text is no longer in the chunk, now fixed when the text's last place must stay as it is,
// superseded otherwise.
po::CarriedOver carry_over(po::PoCatalogue& fresh, const Chunk& chunk,
                           const po::PoCatalogue& previous,
                           const std::vector<po::PoCatalogue>& compendia = {});

struct Translation {
    Chunk chunk;
    std::size_t replaced = 0;      // places whose text changed
    std::size_t added = 0;         // constants added for a place's own translation
    std::size_t translated = 0;    // entries put in
    std::size_t fuzzy = 0;         // entries with a translation marked fuzzy, left out
    std::size_t untranslated = 0;  // the chunk's entries with no translation in the catalogue
    std::size_t code_like = 0;     // code-like or identifier-shaped entries left as they are
    // Translations put in of texts shaped like identifiers (code_like.h): let through, to check.
    std::vector<std::string> identifier_shaped;
    // The shape of a catalogue sent through CSV and back (po2csv, csv2po -t): entries left empty
    // where another entry of their text is translated, and a header saying it came from CSV,
    // which keeps no fuzzy marks.
    std::vector<std::string> emptied;
    bool from_csv = false;
    std::size_t kept = 0;  // constants that must stay as they are
};

// What a translator may let through on purpose.
struct TranslationAllowances {
    bool percent_changes = false;  // translations whose % items differ from their msgid's
    bool code_changes = false;     // translations of code-like texts
};

// The chunk with each entry's non-empty, non-fuzzy msgstr in place of its text, at every place;
// an entry the catalogue lacks, under a text's later key path, follows the first one's.
// Throws TranslationError listing every entry that names no string of the chunk (with the
// msgctxt its text stands under, if any), every entry repeated, every translation of a string
// that must stay as it is, every entry whose place cannot have a translation other than its
// text's first key path's and, unless allowed, every translation whose % items differ from its
// msgid's (percent_item_change) and every translation of a code-like text; then nothing is
// replaced.
Translation apply_translations(const Chunk& chunk, const po::PoCatalogue& catalogue,
                               const TranslationAllowances& allowed = {});

}  // namespace qd5::lua
