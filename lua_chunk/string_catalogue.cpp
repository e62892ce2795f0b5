/*
 * Turns a chunk's translatable strings into catalogue entries, and prepares what is needed to
 * bring translations over from an older catalogue. Both public functions begin with chunk_strings,
 * which decides what is translatable and how texts group into entries, so the two agree on the
 * keys. Building a catalogue puts the header first and then follows the order of those entries.
 * Carrying over maps old entries named by position to their present keys, then leaves the merging
 * to po::carry_over. Nothing is kept between calls, but several maps hold views or pointers into
 * `strings` and `previous`, which must stay unchanged while they are used.
 */
#include "lua_chunk/string_catalogue.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

#include "lua_chunk/catalogue_notes.h"
#include "lua_chunk/code_like.h"
#include "lua_chunk/format_directives.h"
#include "lua_chunk/string_places.h"

namespace qd5::lua {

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
    // The list includes this entry's own context, which must not be reported as another path: with
    // contexts "a" and "b", the entry under "a" mentions only "b".
    std::ranges::copy_if(contexts_of_text, std::back_inserter(others),
                         [&](const std::string& context) { return context != string.context; });
    if (!others.empty()) {
        entry.extracted_comments.push_back(other_key_paths_note(others));
    }
    // There are three outcomes: no value adds a note but no flag, an empty value adds neither, and
    // a non-empty one sets the flag.
    const std::optional<std::string> conversions = format_conversions(string.text);
    if (!conversions) {
        entry.extracted_comments.push_back(percent_items_note());
    } else if (!conversions->empty()) {
        entry.flags.emplace_back(format_flag);
    }
    // The msgctxt is left off when there is no key path, since gettext treats an empty context as
    // different from none.
    if (!string.context.empty()) {
        entry.context = string.context;
    }
    entry.id = string.text;
    // A code-like text comes translated as itself: editors and translation platforms count it
    // done, and a machine pre-translation passes it by. Shape alone says less than a use: its
    // note says so, and translate lets a translation through.
    if (const std::optional<CodeKind> kind = code_kind(string.text)) {
        entry.extracted_comments.push_back(code_like_note(*kind));
        entry.translation = entry.id;
    } else if (shaped_like_identifier(strings, string)) {
        entry.extracted_comments.push_back(identifier_shaped_note());
        entry.translation = entry.id;
    }
    return entry;
}

// The id stays empty, which is what marks a PO header. No string entry can clash with it, because
// chunk_strings protects empty texts.
PoEntry header_entry(const CatalogueHeader& header, std::size_t protected_places) {
    PoEntry entry;
    entry.translator_comments = header_notes(protected_places);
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

// The place a previous entry named by position stands for, when it still holds that text.
const StringPlace* place_named(const ChunkStrings& strings, const PoEntry& entry) {
    // The position alone is not enough: constant numbers shift when the script changes, so "main
    // k5" may now hold another text. Comparing it with the msgid keeps an old translation from
    // landing on the wrong string.
    if (!entry.context) {
        return nullptr;
    }
    const auto found = strings.place_at.find(*entry.context);
    if (found == strings.place_at.end() || strings.places[found->second].text != entry.id) {
        return nullptr;
    }
    return &strings.places[found->second];
}

// An entry named by position had its translation go to every key path the constant has.
std::map<const PoEntry*, std::vector<po::EntryKey>> named_by_position(const ChunkStrings& strings,
                                                                      const PoCatalogue& previous) {
    // Keys are the addresses of entries in `previous`, so the map holds only while that
    // catalogue's entries stay where they are.
    std::map<const PoEntry*, std::vector<po::EntryKey>> renamed;
    for (const PoEntry& old : previous.entries) {
        const StringPlace* place = place_named(strings, old);
        if (place == nullptr) {
            continue;
        }
        std::vector<po::EntryKey>& keys = renamed[&old];
        // A place without key paths still gets one pass, giving a key with an empty context; a
        // place with two paths gets two keys.
        for (std::size_t store = 0; store < std::max<std::size_t>(1, place->keyed.size());
             ++store) {
            keys.emplace_back(key_path_of(*place, store), place->text);
        }
    }
    return renamed;
}

}  // namespace

PoCatalogue string_catalogue(const Chunk& chunk, const CatalogueHeader& header) {
    const ChunkStrings strings = chunk_strings(chunk);
    PoCatalogue catalogue;
    catalogue.entries.push_back(header_entry(header, strings.protected_places));
    std::map<std::string_view, std::vector<std::string>> contexts_of_text;
    // All contexts are gathered before any entry is built, because the first entry's note may have
    // to name paths that come later.
    for (const StringEntry& string : strings.entries) {
        contexts_of_text[string.text].push_back(string.context);
    }
    for (const StringEntry& string : strings.entries) {
        catalogue.entries.push_back(entry_for(strings, string, contexts_of_text[string.text]));
    }
    return catalogue;
}

po::CarriedOver carry_over(PoCatalogue& fresh, const Chunk& chunk, const PoCatalogue& previous,
                           const std::vector<PoCatalogue>& compendia) {
    const ChunkStrings strings = chunk_strings(chunk);
    // A text in several places is judged by its last.
    std::map<std::string_view, bool> text_fixed;
    // Protection depends on the text and on its uses throughout the chunk, so places with equal
    // texts carry the same reasons and the last one speaks for them all.
    for (const StringPlace& place : strings.places) {
        text_fixed[place.text] = !place.protection.empty();
    }
    // The callback holds text_fixed by reference, and that map's keys view texts in `strings`, so
    // `source` is usable only while these locals live.
    const po::CarryOverSource source{
        .renamed = named_by_position(strings, previous),
        .why_left =
            [&](std::string_view text) {
                const auto fixed = text_fixed.find(text);
                return fixed == text_fixed.end() ? po::LeftOver::vanished
                       : fixed->second           ? po::LeftOver::now_fixed
                                                 : po::LeftOver::superseded;
            },
    };
    return po::carry_over(fresh, previous, compendia, source);
}

}  // namespace qd5::lua
