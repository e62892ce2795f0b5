#pragma once
// A previous catalogue's translations carried into a fresh one, as msgmerge --previous carries
// them, with compendia as msgmerge -C looks in them. In turn: each entry's own translation as it
// was; for an entry still empty, a compendium's translation of the same entry; then (an entry
// filled in already, such as a code-like text translated as itself, keeps what it has) the
// translation of its text under another msgctxt, marked fuzzy with that msgctxt as the previous
// one; then the translation of the most similar text (similarity.h, above msgmerge's 0.6),
// marked fuzzy with the previous msgctxt and msgid, the previous catalogue's first on a tie. The
// previous catalogue's translations left over stay as obsolete entries; a compendium's never do.
// Obsolete entries of the previous catalogue count like live ones, so a text that comes back
// gets its translation back. A text translated two ways keeps the first, marked fuzzy.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "po/po.h"

namespace qd5::po {

// Why a translation of the previous catalogue found no entry and is kept as obsolete (#~).
enum class LeftOver {
    vanished,    // its text is gone
    now_fixed,   // its text is now one that must stay as it is
    superseded,  // every entry of its text has a translation already
};

// What the fresh catalogue's source knows of the previous catalogue.
struct CarryOverSource {
    // Entries of `previous` named otherwise than by msgctxt and msgid (by position, as older
    // catalogues were): the keys of the fresh entries each stands for. Their translation goes to
    // those only, and is kept nowhere when none of them is there.
    std::map<const PoEntry*, std::vector<EntryKey>> renamed;
    std::function<LeftOver(std::string_view text)> why_left;
};

// What became of each translated entry of the previous catalogue.
struct CarriedOver {
    std::size_t carried = 0;  // entries of `fresh` given a translation of the same entry
    // Translations carried as fuzzy to the text under another msgctxt: "OLD -> msgctxt NEW".
    std::vector<std::string> moved;
    // Kept as obsolete, by LeftOver.
    std::vector<std::string> vanished;
    std::vector<std::string> now_fixed;
    std::vector<std::string> superseded;
    std::vector<std::string> conflicting;  // previous entries translating a text differently
    // Translations offered as fuzzy to a similar text (#| msgid the previous one): "OLD -> msgid
    // NEW"; not kept as obsolete.
    std::vector<std::string> suggested;
    std::size_t compendium_filled = 0;     // entries given a compendium's translation of them
    std::size_t compendium_suggested = 0;  // entries offered a compendium's as fuzzy
};

CarriedOver carry_over(PoCatalogue& fresh, const PoCatalogue& previous,
                       const std::vector<PoCatalogue>& compendia, const CarryOverSource& source);

}  // namespace qd5::po
