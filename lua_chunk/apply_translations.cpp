// translate: a filled-in catalogue put back into its chunk, or refused whole.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "lua_chunk/code_like.h"
#include "lua_chunk/format_directives.h"
#include "lua_chunk/place_translations.h"
#include "lua_chunk/string_catalogue.h"
#include "lua_chunk/string_places.h"

namespace qd5::lua {

using po::entry_name;
using po::po_quoted;
using po::PoCatalogue;
using po::PoEntry;

namespace {

// Why an entry names no string of the chunk: the msgctxt, when the text stands under others.
std::string unmatched(const PoEntry& entry, const ChunkStrings& strings) {
    // Gathers the context of each chunk entry with the same text, so the message can show under
    // which msgctxt the text does stand.
    std::vector<std::string> contexts;
    for (const StringEntry& string : strings.entries) {
        if (string.text == entry.id) {
            contexts.push_back(po_quoted(string.context));
        }
    }
    if (contexts.empty()) {
        return entry_name(entry) + " names no string of the chunk";
    }
    std::string message = entry_name(entry) + ": the chunk has this text under msgctxt ";
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        message.append(i == 0 ? "" : ", ").append(contexts[i]);
    }
    if (!entry.context) {
        message.append(" (a catalogue converted without its template has none)");
    }
    return message;
}

// Builds one block of a refusal: count 2, the words "entries repeat" and two lines give "2 entries
// repeat:" and then each line on its own, indented by two spaces.
std::string listed(std::size_t count, const std::string& what,
                   const std::vector<std::string>& lines) {
    std::string message = std::to_string(count) + " " + what + ":";
    for (const std::string& line : lines) {
        message += "\n  " + line;
    }
    return message;
}

}  // namespace

// Works in three stages: pair catalogue entries with the chunk's strings, place the translations,
// then refuse or count. Faults are collected instead of thrown one at a time, so a single
// TranslationError lists them by kind, and the caller gets either a whole result or none.
Translation apply_translations(const Chunk& chunk, const PoCatalogue& catalogue,
                               const TranslationAllowances& allowed) {
    Translation result;
    const ChunkStrings strings = chunk_strings(chunk);
    // Holds pointers into strings.places, which stays unchanged from here on. emplace keeps the
    // first place of a repeated text, so the reasons reported later are those of that place.
    std::map<std::string_view, const StringPlace*> protected_texts;
    for (const StringPlace& place : strings.places) {
        if (!place.protection.empty()) {
            protected_texts.emplace(place.text, &place);
        }
    }

    std::vector<std::string> mismatched;
    std::vector<std::string> repeated;
    std::vector<std::string> fixed;
    std::vector<std::string> percent;
    std::vector<std::string> code;
    std::vector<std::string> unsplittable;
    // Runs parallel to strings.entries: given[i] is the catalogue entry paired with string i, or
    // null when the catalogue has none. The pointers go into the caller's catalogue.
    std::vector<const PoEntry*> given(strings.entries.size(), nullptr);
    for (const PoEntry& entry : catalogue.entries) {
        if (entry.is_header() || entry.obsolete) {
            continue;
        }
        const auto found = strings.entry_of.find(po::key_of(entry));
        if (found == strings.entry_of.end()) {
            // The text may still be in the chunk at a place that must not change. Such an entry is
            // refused only if it carries a usable translation; without one it changes nothing and
            // is passed over.
            const auto kept = protected_texts.find(entry.id);
            if (kept == protected_texts.end()) {
                mismatched.push_back(unmatched(entry, strings));
            } else if (entry.has_usable_translation()) {
                std::string reasons;
                for (const std::string& reason : kept->second->protection) {
                    reasons += (reasons.empty() ? "" : ", ") + reason;
                }
                fixed.push_back(entry_name(entry) + ": " + reasons);
            }
            continue;
        }
        // The first entry for a string wins. A repeat is reported with the line of the first and
        // skips the checks below, so it cannot replace the pairing.
        if (given[found->second] != nullptr) {
            repeated.push_back(entry_name(entry) + " repeats line " +
                               std::to_string(given[found->second]->line));
            continue;
        }
        // Recorded before the translation is looked at, so that an untranslated entry also counts
        // as present in the catalogue and a later repeat of it is still noticed.
        given[found->second] = &entry;
        if (!entry.has_usable_translation()) {
            continue;
        }
        // The two checks are independent: one entry can appear under both percent and code, and
        // each allowance silences only its own list.
        if (const auto change = percent_item_change(entry.id, entry.translation);
            change && !allowed.percent_changes) {
            percent.push_back(entry_name(entry) + ": " + *change);
        }
        if (const std::optional<CodeKind> kind = code_kind(entry.id);
            kind && !allowed.code_changes) {
            code.push_back(entry_name(entry) + ": " + std::string(code_kind_name(*kind)));
        }
        // Goes into the result as a warning and not into a refusal list, so it never stops the
        // translation.
        if (shaped_like_identifier(strings, strings.entries[found->second])) {
            result.identifier_shaped.push_back(entry_name(entry));
        }
    }

    // csv2po -t gives the translation of a text standing under several key paths to one of its
    // entries only, and writes where it came from into the header.
    std::set<std::string_view> texts_translated;
    // Needs a pass of its own before the next loop, since the translated entry of a text may come
    // after its empty ones.
    for (const PoEntry* entry : given) {
        if (entry != nullptr && entry->has_translation()) {
            texts_translated.insert(entry->id);
        }
    }
    // An empty entry is reported only when another entry of the same text has a translation. With
    // "Open" under two key paths, one translated and one empty, the empty one is listed.
    for (const PoEntry* entry : given) {
        if (entry != nullptr && entry->translation.empty() && !entry->is_fuzzy() &&
            texts_translated.contains(entry->id)) {
            result.emptied.push_back(entry_name(*entry));
        }
    }
    result.from_csv = std::ranges::any_of(catalogue.entries, [](const PoEntry& entry) {
        return entry.is_header() &&
               std::ranges::any_of(entry.extracted_comments, [](const std::string& comment) {
                   return comment.starts_with("extracted from ") && comment.ends_with(".csv");
               });
    });

    // Also parallel to strings.entries. in_catalogue keeps apart a string the catalogue leaves
    // untranslated and one it does not have; without a usable translation the text stays unset.
    std::vector<EntryText> texts(strings.entries.size());
    for (std::size_t i = 0; i < strings.entries.size(); ++i) {
        texts[i].in_catalogue = given[i] != nullptr;
        if (given[i] != nullptr && given[i]->has_usable_translation()) {
            texts[i].translation = given[i]->translation;
        }
    }
    // Placing comes before the refusals are thrown because it finds faults of its own, which
    // belong in the same message. If anything is refused, the placed chunk is simply dropped.
    PlacedTranslations placed = place_translations(chunk, strings, texts);
    for (const auto& [i, reason] : placed.refused) {
        // Only an entry the catalogue has is translated apart from its text's first key path.
        unsplittable.push_back(entry_name(*given[i]) + ": " + reason);
    }

    // Pairs each heading with a pointer to its list; the order here is the order of the blocks in
    // the message. The lists must be complete by now and outlive this table.
    const std::vector<std::pair<std::string, const std::vector<std::string>*>> refusals = {
        {"entries name no string of the chunk (a catalogue of another version of the script?)",
         &mismatched},
        {"entries repeat an earlier entry of the catalogue (remove one; msguniq finds them)",
         &repeated},
        {"entries translate strings that must stay as they are", &fixed},
        {"translations change their % items, which must stay: a format's directives in number, "
         "order and kind, a pattern's or a date format's every item (--allow-percent-changes "
         "puts them in anyway)",
         &percent},
        {"entries translate code-like texts the script uses as they are (--allow-code-changes "
         "puts them in anyway)",
         &code},
        {"entries cannot have a translation of their own: the script holds their text once for "
         "several key paths",
         &unsplittable},
    };
    std::string message;
    for (const auto& [what, entries] : refusals) {
        if (!entries->empty()) {
            message.append(message.empty() ? "" : "\n")
                .append(listed(entries->size(), what, *entries));
        }
    }
    if (!message.empty()) {
        throw TranslationError(message);
    }

    // Each string of the chunk adds to exactly one of four counters: code_like, untranslated,
    // fuzzy or translated. A string the catalogue lacks is counted like one without a translation.
    for (std::size_t i = 0; i < strings.entries.size(); ++i) {
        const PoEntry* entry = given[i];
        if (entry == nullptr || !entry->has_translation()) {
            const StringEntry& string = strings.entries[i];
            // The conditional picks the counter itself, not its value, so the increment lands in
            // the result.
            ++(code_kind(string.text) || shaped_like_identifier(strings, string)
                   ? result.code_like
                   : result.untranslated);
        } else if (entry->is_fuzzy()) {
            ++result.fuzzy;
        } else {
            ++result.translated;
        }
    }
    result.chunk = std::move(placed.chunk);
    result.replaced = placed.replaced;
    result.added = placed.added;
    result.kept = strings.protected_places;
    return result;
}

}  // namespace qd5::lua
