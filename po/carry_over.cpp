#include "po/carry_over.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <optional>
#include <set>

#include "po/similarity.h"

namespace qd5::po {

namespace {

using Translations = std::vector<const PoEntry*>;

// A catalogue's entries that can give a translation, in its order.
Translations translations_of(const PoCatalogue& catalogue) {
    Translations translations;
    for (const PoEntry& entry : catalogue.entries) {
        if (!entry.is_header() && entry.has_translation()) {
            translations.push_back(&entry);
        }
    }
    return translations;
}

Translations translations_of(const std::vector<PoCatalogue>& catalogues) {
    Translations translations;
    for (const PoCatalogue& catalogue : catalogues) {
        std::ranges::copy(translations_of(catalogue), std::back_inserter(translations));
    }
    return translations;
}

// An entry the later phases may still fill: a live one with nothing in it yet.
bool still_empty(const PoEntry& entry) {
    return !entry.is_header() && !entry.obsolete && entry.translation.empty();
}

// A translation carried over with the translator's comments on it, as msgmerge carries them.
void take_translation(PoEntry& entry, const PoEntry& old) {
    entry.translation = old.translation;
    entry.translator_comments = old.translator_comments;
}

// The same entry's translation, confirmed or not as it was.
void take_as_it_was(PoEntry& entry, const PoEntry& old) {
    take_translation(entry, old);
    if (old.is_fuzzy()) {
        entry.mark_fuzzy();
    }
}

// Another entry's translation, for the translator to confirm: msgmerge --previous keeps what it
// was made for as #| lines.
void offer_as_fuzzy(PoEntry& entry, const PoEntry& old) {
    take_translation(entry, old);
    entry.mark_fuzzy();
    entry.previous_context = old.context;
    entry.previous_id = old.id;
}

// The first entry of each key wins, as msgmerge reads a catalogue that repeats one.
std::map<EntryKey, PoEntry*> live_entries(PoCatalogue& fresh) {
    std::map<EntryKey, PoEntry*> entries;
    for (PoEntry& entry : fresh.entries) {
        if (!entry.is_header() && !entry.obsolete) {
            entries.emplace(key_of(entry), &entry);
        }
    }
    return entries;
}

// The same entry's translation where it has none; one that differs is noted beside the first,
// and the entry marked fuzzy.
void carry(const PoEntry& old, PoEntry& entry, CarriedOver& result) {
    if (!entry.has_translation()) {
        take_as_it_was(entry, old);
        ++result.carried;
    } else if (entry.translation != old.translation) {
        entry.mark_fuzzy();
        entry.translator_comments.push_back("also translated as: " + old.translation);
        result.conflicting.push_back(entry_name(old));
    }
}

// Each previous translation into its own entry; the ones whose entry is not there, in order.
Translations carry_same_entries(const std::map<EntryKey, PoEntry*>& entries,
                                const Translations& previous, const CarryOverSource& source,
                                CarriedOver& result) {
    Translations left;
    for (const PoEntry* old : previous) {
        if (const auto renamed = source.renamed.find(old); renamed != source.renamed.end()) {
            for (const EntryKey& key : renamed->second) {
                if (const auto entry = entries.find(key); entry != entries.end()) {
                    carry(*old, *entry->second, result);
                }
            }
        } else if (const auto entry = entries.find(key_of(*old)); entry != entries.end()) {
            carry(*old, *entry->second, result);
        } else {
            left.push_back(old);
        }
    }
    return left;
}

// As msgmerge -C: the same entry in another catalogue of the team, as it was there, where the
// previous catalogue has none.
void fill_from_compendia(const std::map<EntryKey, PoEntry*>& entries, const Translations& compendia,
                         CarriedOver& result) {
    std::map<EntryKey, const PoEntry*> in_compendia;
    for (const PoEntry* entry : compendia) {
        in_compendia.emplace(key_of(*entry), entry);
    }
    for (const auto& [key, entry] : entries) {
        const auto found = in_compendia.find(key);
        if (entry->translation.empty() && found != in_compendia.end()) {
            take_as_it_was(*entry, *found->second);
            ++result.compendium_filled;
        }
    }
}

// As msgmerge does: an entry still empty takes a translation of its text made under another
// msgctxt, one left over first, for the translator to confirm.
void offer_other_contexts(PoCatalogue& fresh, const Translations& previous,
                          const Translations& left, std::set<const PoEntry*>& used,
                          CarriedOver& result) {
    std::map<std::string_view, const PoEntry*> first_of_text;
    for (const PoEntry* old : previous) {
        first_of_text.emplace(old->id, old);
    }
    std::map<std::string_view, std::deque<const PoEntry*>> left_of_text;
    for (const PoEntry* old : left) {
        left_of_text[old->id].push_back(old);
    }
    for (PoEntry& entry : fresh.entries) {
        const auto first = first_of_text.find(entry.id);
        if (!still_empty(entry) || first == first_of_text.end()) {
            continue;
        }
        const PoEntry* old = first->second;
        if (const auto unused = left_of_text.find(entry.id);
            unused != left_of_text.end() && !unused->second.empty()) {
            old = unused->second.front();
            unused->second.pop_front();
        }
        offer_as_fuzzy(entry, *old);
        used.insert(old);
        result.moved.push_back(entry_name(*old) + " -> msgctxt " +
                               po_quoted(entry.context.value_or("")));
    }
}

// msgmerge's floor: a text less alike than this is more work to correct than to translate.
constexpr double suggestion_floor = 0.6;
// msgmerge's nudge towards a translation made for the same msgctxt, or for none.
constexpr double same_context_bonus = 0.00001;

struct Suggestion {
    const PoEntry* entry;
    ComparableText text;
    bool own;  // of the previous catalogue, not a compendium
};

// The suggestion most like `entry`'s text above the floor, the first of equals; none below it.
// The most promising one is compared first, so that the bound it sets rules most others out.
const Suggestion* most_similar(const PoEntry& entry, const std::vector<Suggestion>& suggestions) {
    const ComparableText text(entry.id);
    const auto bonus = [&](const Suggestion& suggestion) {
        return !suggestion.entry->context || suggestion.entry->context == entry.context
                   ? same_context_bonus
                   : 0;
    };
    std::vector<double> bounds;
    for (const Suggestion& suggestion : suggestions) {
        bounds.push_back(similarity_bound(text, suggestion.text) + bonus(suggestion));
    }
    double best = suggestion_floor;
    std::optional<std::size_t> found;
    const auto compare = [&](std::size_t i) {
        // A suggestion after the best one must beat it; one before it may equal it.
        const bool earlier = found && i < *found;
        if (bounds[i] < best || (found && !earlier && bounds[i] == best)) {
            return;
        }
        const double floor = (earlier ? std::nextafter(best, 0.0) : best) - bonus(suggestions[i]);
        if (const double alike = similarity_above(text, suggestions[i].text, floor); alike > 0) {
            best = alike + bonus(suggestions[i]);
            found = i;
        }
    };
    if (bounds.empty()) {
        return nullptr;
    }
    const auto first = static_cast<std::size_t>(std::ranges::max_element(bounds) - bounds.begin());
    compare(first);
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
        if (i != first) {
            compare(i);
        }
    }
    return found ? &suggestions[*found] : nullptr;
}

// Then, as msgmerge does, the translation of the most similar text, the previous catalogue's
// first on a tie.
void offer_similar_texts(PoCatalogue& fresh, const Translations& previous,
                         const Translations& compendia, std::set<const PoEntry*>& used,
                         CarriedOver& result) {
    std::vector<Suggestion> suggestions;
    for (const PoEntry* old : previous) {
        suggestions.push_back({old, ComparableText(old->id), true});
    }
    for (const PoEntry* entry : compendia) {
        suggestions.push_back({entry, ComparableText(entry->id), false});
    }
    for (PoEntry& entry : fresh.entries) {
        if (!still_empty(entry)) {
            continue;
        }
        const Suggestion* found = most_similar(entry, suggestions);
        if (found == nullptr) {
            continue;
        }
        offer_as_fuzzy(entry, *found->entry);
        if (found->own) {
            used.insert(found->entry);
            result.suggested.push_back(entry_name(*found->entry) + " -> msgid " +
                                       po_quoted(entry.id));
        } else {
            ++result.compendium_suggested;
        }
    }
}

// The rest stay in the catalogue as obsolete entries, as msgmerge keeps them; a translation
// offered for a similar text is no longer left over, as msgmerge counts it.
void keep_left_over(PoCatalogue& fresh, const Translations& left,
                    const std::set<const PoEntry*>& used, const CarryOverSource& source,
                    CarriedOver& result) {
    for (const PoEntry* old : left) {
        if (used.contains(old)) {
            continue;
        }
        switch (source.why_left(old->id)) {
            case LeftOver::vanished:
                result.vanished.push_back(entry_name(*old));
                break;
            case LeftOver::now_fixed:
                result.now_fixed.push_back(entry_name(*old));
                break;
            case LeftOver::superseded:
                result.superseded.push_back(entry_name(*old));
                break;
        }
        PoEntry kept;
        kept.translator_comments = old->translator_comments;
        kept.context = old->context;
        kept.id = old->id;
        kept.translation = old->translation;
        // Unconfirmed stays unconfirmed should the text come back.
        if (old->is_fuzzy()) {
            kept.mark_fuzzy();
        }
        kept.obsolete = true;
        fresh.entries.push_back(std::move(kept));
    }
}

}  // namespace

CarriedOver carry_over(PoCatalogue& fresh, const PoCatalogue& previous,
                       const std::vector<PoCatalogue>& compendia, const CarryOverSource& source) {
    const Translations own = translations_of(previous);
    const Translations others = translations_of(compendia);
    CarriedOver result;
    const std::map<EntryKey, PoEntry*> entries = live_entries(fresh);
    const Translations left = carry_same_entries(entries, own, source, result);
    fill_from_compendia(entries, others, result);
    std::set<const PoEntry*> used;
    offer_other_contexts(fresh, own, left, used, result);
    offer_similar_texts(fresh, own, others, used, result);
    keep_left_over(fresh, left, used, source, result);
    return result;
}

}  // namespace qd5::po
