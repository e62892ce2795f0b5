#include "lua_chunk/string_catalogue.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <set>

#include "lua_chunk/code_like.h"
#include "lua_chunk/format_directives.h"
#include "lua_chunk/place_translations.h"
#include "lua_chunk/string_places.h"
#include "po/similarity.h"

namespace qd5::lua {

using po::ComparableText;
using po::po_quoted;
using po::PoCatalogue;
using po::PoEntry;

namespace {

constexpr std::string_view format_flag = "lua-format";

std::string place_comment(const StringPlace& place) {
    return "at " + place.position +
           (place.line_defined == 0
                ? std::string(" (the main chunk)")
                : " (the function defined at line " + std::to_string(place.line_defined) + ")");
}

// Texts with '%' that string.format would not take are most likely patterns or date formats.
constexpr std::string_view percent_note =
    "含有 % 项（例如 Lua 匹配模式的 %d、%w，日期格式的 %Y）：译文要保留每一个 % 项，translate "
    "会检查";

// A code-like text comes translated as itself: editors and translation platforms count it done,
// and a machine pre-translation passes it by.
void mark_code_like(PoEntry& entry, CodeKind kind) {
    entry.extracted_comments.push_back(
        "代码（" + std::string(code_kind_note(kind)) +
        "）：脚本按原样使用它，译文已填为原文，请保持不变；确实要改时 translate 需要 "
        "--allow-code-changes");
    entry.translation = entry.id;
}

// Shape alone says less than a use: the note says so, and translate lets a translation through.
void mark_identifier_shaped(PoEntry& entry) {
    entry.extracted_comments.emplace_back(
        "代码（形似标识符）：看上去是脚本交给游戏引擎的名称，译文已填为原文；如果它确实是玩家"
        "看到的文字，可以翻译，translate 会列出它提醒你核对");
    entry.translation = entry.id;
}

// Whether a text looks like a name handed to the engine, judged by every place of its entry.
bool shaped_like_identifier(const ChunkStrings& strings, const StringEntry& string) {
    const bool passed_to_call = std::ranges::any_of(string.places, [&](const PlaceUnderKey& place) {
        return strings.places[place.place].uses.argument;
    });
    return identifier_shaped(string.text, passed_to_call);
}

// The entries of one text under other key paths, each translated on its own.
std::string other_paths_note(const std::vector<std::string>& contexts) {
    std::string note = "同一原文的其他条目（键不同，可以译得不同）：";
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        note.append(i == 0 ? "" : "、")
            .append(contexts[i].empty() ? "无 msgctxt" : "msgctxt " + po_quoted(contexts[i]));
    }
    return note;
}

PoEntry entry_for(const ChunkStrings& strings, const StringEntry& string,
                  const std::vector<std::string>& contexts_of_text) {
    PoEntry entry;
    for (const auto& [i, store] : string.places) {
        const StringPlace& place = strings.places[i];
        entry.extracted_comments.push_back(place_comment(place));
        if (place.source_line) {
            entry.references.push_back(*place.source_line);
        }
    }
    std::vector<std::string> others;
    std::ranges::copy_if(contexts_of_text, std::back_inserter(others),
                         [&](const std::string& context) { return context != string.context; });
    if (!others.empty()) {
        entry.extracted_comments.push_back(other_paths_note(others));
    }
    const std::optional<std::string> conversions = format_conversions(string.text);
    if (!conversions) {
        entry.extracted_comments.emplace_back(percent_note);
    } else if (!conversions->empty()) {
        entry.flags.emplace_back(format_flag);
    }
    if (!string.context.empty()) {
        entry.context = string.context;
    }
    entry.id = string.text;
    if (const std::optional<CodeKind> kind = code_kind(string.text)) {
        mark_code_like(entry, *kind);
    } else if (shaped_like_identifier(strings, string)) {
        mark_identifier_shaped(entry);
    }
    return entry;
}

PoEntry header_entry(const CatalogueHeader& header, std::size_t protected_places) {
    PoEntry entry;
    entry.translator_comments.push_back(
        "脚本中有 " + std::to_string(protected_places) +
        " 个字符串没有收入本目录：表的键、全局变量名、参与比较的值、匹配模式、模块名和非文字数据。"
        "它们一改脚本就会出错，必须保持原样。");
    entry.translator_comments.emplace_back(
        "注释以“代码”开头的条目是脚本当作代码使用的文字（标识符、文件名、界面布局、日期格式、"
        "匹配模式），译文已填为原文，不算待翻译的条目，请保持原样。");
    entry.translator_comments.emplace_back(
        "注释以“代码（形似标识符）”开头的条目只是看上去像名称，也已填为原文；确实是玩家看到的"
        "文字时可以翻译。");
    entry.translation = "Project-Id-Version: " + header.project +
                        "\n"
                        "PO-Revision-Date: " +
                        header.revision_date +
                        "\n"
                        "Last-Translator: \n"
                        "Language-Team: \n"
                        "Language: zh_CN\n"
                        "MIME-Version: 1.0\n"
                        "Content-Type: text/plain; charset=UTF-8\n"
                        "Content-Transfer-Encoding: 8bit\n";
    return entry;
}

std::string entry_name(const PoEntry& entry) {
    return "line " + std::to_string(entry.line) + " (msgctxt " +
           po_quoted(entry.context.value_or("")) + ", msgid " + po_quoted(entry.id) + ")";
}

bool has_translation(const PoEntry& entry) {
    return !entry.translation.empty() && entry.translation != entry.id;
}

bool translated(const PoEntry& entry) {
    return !entry.obsolete && has_translation(entry);
}

// The place a previous entry named by position stands for, when it still holds that text.
const StringPlace* place_named(const ChunkStrings& strings, const PoEntry& entry) {
    if (!entry.context) {
        return nullptr;
    }
    const auto found = strings.place_at.find(*entry.context);
    if (found == strings.place_at.end() || strings.places[found->second].text != entry.id) {
        return nullptr;
    }
    return &strings.places[found->second];
}

// A translation carried over with the translator's comments on it, as msgmerge carries them.
void take_translation(PoEntry& entry, const PoEntry& old) {
    entry.translation = old.translation;
    entry.translator_comments = old.translator_comments;
}

// Another entry's translation, for the translator to confirm: msgmerge --previous keeps what it
// was made for as #| lines.
void offer_as_fuzzy(PoEntry& entry, const PoEntry& old) {
    take_translation(entry, old);
    if (!entry.has_flag("fuzzy")) {
        entry.flags.insert(entry.flags.begin(), "fuzzy");
    }
    entry.previous_context = old.context;
    entry.previous_id = old.id;
}

// msgmerge's floor: a text less alike than this is more work to correct than to translate.
constexpr double suggestion_floor = 0.6;
// msgmerge's nudge towards a translation made for the same msgctxt, or for none.
constexpr double same_context_bonus = 0.00001;

struct Suggestion {
    const PoEntry* entry;
    ComparableText text;
    bool own;  // of the chunk's own previous catalogue, not a compendium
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

// Why an entry names no string of the chunk: the msgctxt, when the text stands under others.
std::string unmatched(const PoEntry& entry, const ChunkStrings& strings) {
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

std::string listed(std::size_t count, const std::string& what,
                   const std::vector<std::string>& lines) {
    std::string message = std::to_string(count) + " " + what + ":";
    for (const std::string& line : lines) {
        message += "\n  " + line;
    }
    return message;
}

}  // namespace

PoCatalogue string_catalogue(const Chunk& chunk, const CatalogueHeader& header) {
    const ChunkStrings strings = chunk_strings(chunk);
    PoCatalogue catalogue;
    catalogue.entries.push_back(header_entry(header, strings.protected_places));
    std::map<std::string_view, std::vector<std::string>> contexts_of_text;
    for (const StringEntry& string : strings.entries) {
        contexts_of_text[string.text].push_back(string.context);
    }
    for (const StringEntry& string : strings.entries) {
        catalogue.entries.push_back(entry_for(strings, string, contexts_of_text[string.text]));
    }
    return catalogue;
}

CarriedOver carry_over(PoCatalogue& fresh, const Chunk& chunk, const PoCatalogue& previous,
                       const std::vector<PoCatalogue>& compendia) {
    const ChunkStrings strings = chunk_strings(chunk);
    std::map<EntryKey, PoEntry*> targets;
    for (PoEntry& entry : fresh.entries) {
        if (!entry.is_header() && !entry.obsolete) {
            targets.emplace(EntryKey{entry.context.value_or(""), entry.id}, &entry);
        }
    }
    CarriedOver result;
    std::vector<const PoEntry*> left;  // translated, and not the same entry of this chunk
    const auto carry = [&](const PoEntry& old, PoEntry& entry) {
        if (!translated(entry)) {
            take_translation(entry, old);
            if (old.has_flag("fuzzy")) {
                entry.flags.insert(entry.flags.begin(), "fuzzy");
            }
            ++result.carried;
        } else if (entry.translation != old.translation) {
            if (!entry.has_flag("fuzzy")) {
                entry.flags.insert(entry.flags.begin(), "fuzzy");
            }
            entry.translator_comments.push_back("also translated as: " + old.translation);
            result.conflicting.push_back(entry_name(old));
        }
    };
    // An obsolete entry of the previous catalogue counts like a live one: a text that comes back
    // gets its translation back, as msgmerge gives it.
    for (const PoEntry& old : previous.entries) {
        if (old.is_header() || !has_translation(old)) {
            continue;
        }
        const StringPlace* place = place_named(strings, old);
        if (place != nullptr) {
            // Named by position: its translation went to every key path the constant has.
            for (std::size_t store = 0; store < std::max<std::size_t>(1, place->keyed.size());
                 ++store) {
                const auto target = targets.find({key_path_of(*place, store), place->text});
                if (target != targets.end()) {
                    carry(old, *target->second);
                }
            }
        } else if (const auto target = targets.find({old.context.value_or(""), old.id});
                   target != targets.end()) {
            carry(old, *target->second);
        } else {
            left.push_back(&old);
        }
    }

    // As msgmerge -C: the same entry in another catalogue of the team, confirmed as it was there,
    // where the chunk's own catalogue has none. From here on, an entry filled in already (a
    // code-like or identifier-shaped text comes filled in as itself) keeps what it has, as
    // msgmerge keeps the previous catalogue's own entry of such a text.
    std::map<EntryKey, const PoEntry*> in_compendia;
    for (const PoCatalogue& compendium : compendia) {
        for (const PoEntry& entry : compendium.entries) {
            if (!entry.is_header() && has_translation(entry)) {
                in_compendia.emplace(EntryKey{entry.context.value_or(""), entry.id}, &entry);
            }
        }
    }
    for (auto& [key, entry] : targets) {
        const auto found = in_compendia.find(key);
        if (entry->translation.empty() && found != in_compendia.end()) {
            take_translation(*entry, *found->second);
            if (found->second->has_flag("fuzzy")) {
                entry->flags.insert(entry->flags.begin(), "fuzzy");
            }
            ++result.compendium_filled;
        }
    }

    // As msgmerge does: an entry still untranslated takes a translation of its text made under
    // another key path, for the translator to confirm.
    std::map<std::string_view, std::vector<const PoEntry*>> old_by_text;
    for (const PoEntry& old : previous.entries) {
        if (!old.is_header() && has_translation(old)) {
            old_by_text[old.id].push_back(&old);
        }
    }
    std::set<const PoEntry*> used;
    for (PoEntry& entry : fresh.entries) {
        const auto candidates = old_by_text.find(entry.id);
        if (entry.is_header() || entry.obsolete || !entry.translation.empty() ||
            candidates == old_by_text.end()) {
            continue;
        }
        const auto unused = std::ranges::find_if(candidates->second, [&](const PoEntry* old) {
            return std::ranges::find(left, old) != left.end() && !used.contains(old);
        });
        const PoEntry& old =
            unused != candidates->second.end() ? **unused : *candidates->second.front();
        offer_as_fuzzy(entry, old);
        used.insert(&old);
        result.moved.push_back(entry_name(old) + " -> msgctxt " +
                               po_quoted(entry.context.value_or("")));
    }

    // Then, as msgmerge does, the translation of the most similar text, the chunk's own catalogue
    // first on a tie.
    std::vector<Suggestion> suggestions;
    for (const PoEntry& old : previous.entries) {
        if (!old.is_header() && has_translation(old)) {
            suggestions.push_back({&old, ComparableText(old.id), true});
        }
    }
    for (const PoCatalogue& compendium : compendia) {
        for (const PoEntry& entry : compendium.entries) {
            if (!entry.is_header() && has_translation(entry)) {
                suggestions.push_back({&entry, ComparableText(entry.id), false});
            }
        }
    }
    for (PoEntry& entry : fresh.entries) {
        if (entry.is_header() || entry.obsolete || !entry.translation.empty()) {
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

    // The rest stay in the catalogue as obsolete entries, as msgmerge keeps them; a translation
    // offered for a similar text is no longer left over, as msgmerge counts it.
    std::map<std::string_view, bool> text_fixed;
    for (const StringPlace& place : strings.places) {
        text_fixed[place.text] = !place.protection.empty();
    }
    for (const PoEntry* old : left) {
        if (used.contains(old)) {
            continue;
        }
        const auto fixed = text_fixed.find(old->id);
        (fixed == text_fixed.end() ? result.vanished
         : fixed->second           ? result.now_fixed
                                   : result.superseded)
            .push_back(entry_name(*old));
        PoEntry kept;
        kept.translator_comments = old->translator_comments;
        kept.context = old->context;
        kept.id = old->id;
        kept.translation = old->translation;
        // Unconfirmed stays unconfirmed should the text come back.
        if (old->has_flag("fuzzy")) {
            kept.flags.emplace_back("fuzzy");
        }
        kept.obsolete = true;
        fresh.entries.push_back(std::move(kept));
    }
    return result;
}

Translation apply_translations(const Chunk& chunk, const PoCatalogue& catalogue,
                               const TranslationAllowances& allowed) {
    Translation result;
    const ChunkStrings strings = chunk_strings(chunk);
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
    std::vector<const PoEntry*> given(strings.entries.size(), nullptr);
    for (const PoEntry& entry : catalogue.entries) {
        if (entry.is_header() || entry.obsolete) {
            continue;
        }
        const auto found = strings.entry_of.find({entry.context.value_or(""), entry.id});
        if (found == strings.entry_of.end()) {
            const auto kept = protected_texts.find(entry.id);
            if (kept == protected_texts.end()) {
                mismatched.push_back(unmatched(entry, strings));
            } else if (translated(entry) && !entry.has_flag("fuzzy")) {
                std::string reasons;
                for (const std::string& reason : kept->second->protection) {
                    reasons += (reasons.empty() ? "" : ", ") + reason;
                }
                fixed.push_back(entry_name(entry) + ": " + reasons);
            }
            continue;
        }
        if (given[found->second] != nullptr) {
            repeated.push_back(entry_name(entry) + " repeats line " +
                               std::to_string(given[found->second]->line));
            continue;
        }
        given[found->second] = &entry;
        if (!translated(entry) || entry.has_flag("fuzzy")) {
            continue;
        }
        if (const auto change = percent_item_change(entry.id, entry.translation);
            change && !allowed.percent_changes) {
            percent.push_back(entry_name(entry) + ": " + *change);
        }
        if (const std::optional<CodeKind> kind = code_kind(entry.id);
            kind && !allowed.code_changes) {
            code.push_back(entry_name(entry) + ": " + std::string(code_kind_name(*kind)));
        }
        if (shaped_like_identifier(strings, strings.entries[found->second])) {
            result.identifier_shaped.push_back(entry_name(entry));
        }
    }

    // csv2po -t gives the translation of a text standing under several key paths to one of its
    // entries only, and writes where it came from into the header.
    std::set<std::string_view> texts_translated;
    for (const PoEntry* entry : given) {
        if (entry != nullptr && translated(*entry)) {
            texts_translated.insert(entry->id);
        }
    }
    for (const PoEntry* entry : given) {
        if (entry != nullptr && entry->translation.empty() && !entry->has_flag("fuzzy") &&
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

    std::vector<EntryText> texts(strings.entries.size());
    for (std::size_t i = 0; i < strings.entries.size(); ++i) {
        texts[i].in_catalogue = given[i] != nullptr;
        if (given[i] != nullptr && translated(*given[i]) && !given[i]->has_flag("fuzzy")) {
            texts[i].translation = given[i]->translation;
        }
    }
    PlacedTranslations placed = place_translations(chunk, strings, texts);
    for (const auto& [i, reason] : placed.refused) {
        // Only an entry the catalogue has is translated apart from its text's first key path.
        unsplittable.push_back(entry_name(*given[i]) + ": " + reason);
    }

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

    for (std::size_t i = 0; i < strings.entries.size(); ++i) {
        const PoEntry* entry = given[i];
        if (entry == nullptr || !translated(*entry)) {
            const StringEntry& string = strings.entries[i];
            ++(code_kind(string.text) || shaped_like_identifier(strings, string)
                   ? result.code_like
                   : result.untranslated);
        } else if (entry->has_flag("fuzzy")) {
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
