/*
 * Looks up and sets an entry's flags, and builds its key and its name for messages; both treat a
 * missing msgctxt as an empty one, so neither tells the two apart.
 */
#include <algorithm>

#include "po/po.h"

namespace qd5::po {

bool PoEntry::has_flag(std::string_view flag) const {
    return std::ranges::find(flags, flag) != flags.end();
}

void PoEntry::mark_fuzzy() {
    if (!is_fuzzy()) {
        flags.insert(flags.begin(), std::string(fuzzy_flag));
    }
}

EntryKey key_of(const PoEntry& entry) {
    return {entry.context.value_or(""), entry.id};
}

std::string entry_name(const PoEntry& entry) {
    return "line " + std::to_string(entry.line) + " (msgctxt " +
           po_quoted(entry.context.value_or("")) + ", msgid " + po_quoted(entry.id) + ")";
}

}  // namespace qd5::po
