#pragma once
// gettext PO catalogues as translators' tools write them: a header entry (empty msgid, no
// context), then entries with comments, flags, an optional msgctxt, msgid and msgstr. Strings
// are UTF-8 text: a catalogue in another charset its header names (charset.h) is converted as it
// is read, and one whose strings are not valid text in its charset is refused. Plural forms are
// refused; obsolete (#~) entries are read and written (a translation is put in from live entries
// only), previous-msgid (#|) lines are written but dropped on reading.

#include <cstddef>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace qd5::po {

// Text that is not a PO catalogue this reader takes; the message names the line.
class PoError : public DataError {
  public:
    explicit PoError(const std::string& message,
                     std::source_location where = std::source_location::current())
        : DataError("bad PO catalogue", message, where) {}
};

struct PoEntry {
    std::vector<std::string> translator_comments;  // "# "
    std::vector<std::string> extracted_comments;   // "#."
    std::vector<std::string> references;           // "#:"
    std::vector<std::string> flags;                // "#,", e.g. fuzzy
    std::optional<std::string> context;            // msgctxt
    std::string id;                                // msgid
    std::string translation;                       // msgstr
    // "#| msgctxt", "#| msgid": what a fuzzy translation was made for, as msgmerge keeps it.
    std::optional<std::string> previous_context;
    std::optional<std::string> previous_id;
    bool obsolete = false;  // "#~": a translation kept for a text no longer offered
    std::size_t line = 0;   // of its first line in the text it was read from

    bool has_flag(std::string_view flag) const;
    bool is_header() const { return !context && id.empty(); }
    bool is_fuzzy() const { return has_flag(fuzzy_flag); }
    // First among the flags, as msgmerge puts it; once however often it is marked.
    void mark_fuzzy();
    // A translation other than the text itself (a code-like text comes translated as itself).
    bool has_translation() const { return !translation.empty() && translation != id; }
    // What translate puts in: a live entry's translation, confirmed.
    bool has_usable_translation() const { return !obsolete && has_translation() && !is_fuzzy(); }

    // "#, fuzzy": a translation the translator has yet to confirm.
    static constexpr std::string_view fuzzy_flag = "fuzzy";
};

// An entry as msgmerge and msgfmt tell entries apart: (msgctxt, msgid), no msgctxt as empty.
using EntryKey = std::pair<std::string, std::string>;
EntryKey key_of(const PoEntry& entry);

struct PoCatalogue {
    std::vector<PoEntry> entries;  // the header among them, first when written by us
};

PoCatalogue read_po(std::string_view text);
// UTF-8, declared so by the header the caller gives; throws PoError for a string that is not.
std::string write_po(const PoCatalogue& catalogue);
// `text` as a PO string: in double quotes, with C escapes for line breaks and control bytes.
std::string po_quoted(std::string_view text);
// "line 12 (msgctxt "title", msgid "Start")": an entry as the tool's messages name it.
std::string entry_name(const PoEntry& entry);

}  // namespace qd5::po
