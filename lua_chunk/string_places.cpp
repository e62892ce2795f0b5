/*
 * Lists a chunk's string constants, decides which must stay as they are, and groups the others
 * into catalogue entries. The walk over the functions has to finish first, because a use in any
 * function protects equal texts everywhere. Places and entries then refer to each other by index,
 * so neither vector may be reordered or have elements removed without rebuilding the maps and
 * index lists beside it.
 */
#include "lua_chunk/string_places.h"

#include <algorithm>
#include <array>
#include <functional>

#include "lua_chunk/code_like.h"
#include "lua_chunk/key_paths.h"
#include "po/catalogue_text.h"

namespace qd5::lua {

namespace {

// "@file.lua" and "=name" are how Lua marks a chunk's source name.
std::string_view source_name(std::string_view source) {
    // One mark at most is removed, and a source without one is returned whole.
    if (source.starts_with('@') || source.starts_with('=')) {
        source.remove_prefix(1);
    }
    return source;
}

// The uses that tie a text to what the script does, wherever in the chunk it has them: a value
// compared in one function and assigned in another is the same text to the script.
constexpr std::array<std::pair<bool ConstantUses::*, const char*>, 5> binding_uses = {{
    {&ConstantUses::table_key, "table key"},
    {&ConstantUses::global_name, "global name"},
    {&ConstantUses::comparison, "compared value"},
    {&ConstantUses::pattern, "pattern"},
    {&ConstantUses::module_name, "module name"},
}};

// Lists a function's own constants before those of its nested functions. `nesting` is one shared
// stack, copied into each place, so it must be back to its former state when a call returns.
void collect(const Chunk& chunk, const Function& function, std::vector<std::size_t>& nesting,
             const std::string& path, std::string_view source, std::vector<StringPlace>& places) {
    // A nested function without a source name takes that of the function around it.
    if (function.source) {
        source = *function.source;
    }
    const std::vector<ConstantUses> uses = constant_uses(function);
    std::vector<std::vector<KeyedStore>> paths = key_paths(function, chunk.header);
    // `k` counts constants of every type, so the number in "k5" is the constant's real index, not
    // its rank among the strings.
    for (std::size_t k = 0; k < function.constants.size(); ++k) {
        const auto* text = std::get_if<std::string>(&function.constants[k]);
        if (text == nullptr) {
            continue;
        }
        StringPlace place{nesting,
                          k,
                          *text,
                          path + " k" + std::to_string(k),
                          function.line_defined,
                          std::nullopt,
                          uses[k],
                          std::move(paths[k]),
                          {}};
        // line_info is indexed by instruction. Without debug information it is empty, the bounds
        // test fails and the place gets no source line.
        const std::optional<std::size_t> pc = uses[k].first_instruction;
        // A reference is a comment line, which holds no escapes: a source name of other bytes
        // would make a catalogue no reader takes back.
        if (pc && *pc < function.line_info.size() && !source.empty() &&
            po::is_catalogue_text(source)) {
            place.source_line =
                std::string(source_name(source)) + ":" + std::to_string(function.line_info[*pc]);
        }
        places.push_back(std::move(place));
    }
    for (std::size_t i = 0; i < function.functions.size(); ++i) {
        nesting.push_back(i);
        collect(chunk, function.functions[i], nesting, path + "/" + std::to_string(i), source,
                places);
        nesting.pop_back();
    }
}

}  // namespace

ChunkStrings chunk_strings(const Chunk& chunk) {
    ChunkStrings strings;
    std::vector<std::size_t> nesting;
    collect(chunk, chunk.main, nesting, "main", {}, strings.places);

    // The keys view texts inside strings.places, which must not grow from here on: moving a short
    // string could leave its view dangling.
    std::map<std::string_view, std::array<bool, binding_uses.size()>> bound;
    // If "open" is compared in main/0 and merely assigned in main/1, this pass marks the text
    // itself, and the next one protects both places as "compared value".
    for (const StringPlace& place : strings.places) {
        auto& uses = bound[place.text];
        for (std::size_t i = 0; i < binding_uses.size(); ++i) {
            uses[i] = uses[i] || place.uses.*binding_uses[i].first;
        }
    }
    strings.entry_under.resize(strings.places.size());
    for (std::size_t i = 0; i < strings.places.size(); ++i) {
        StringPlace& place = strings.places[i];
        // Protected places are registered too, so a position can be looked up whether or not its
        // text is translatable.
        strings.place_at.emplace(place.position, i);
        const auto& uses = bound[place.text];
        for (std::size_t use = 0; use < binding_uses.size(); ++use) {
            if (uses[use]) {
                place.protection.emplace_back(binding_uses[use].second);
            }
        }
        if (place.text.empty()) {
            place.protection.emplace_back("empty");
        } else if (!po::is_catalogue_text(place.text)) {
            place.protection.emplace_back("data, not text");
        }
        if (!place.protection.empty()) {
            // A protected place joins no entry, so its entry_under list stays empty.
            ++strings.protected_places;
            continue;
        }
        for (std::size_t store = 0; store < std::max<std::size_t>(1, place.keyed.size()); ++store) {
            const EntryKey key{key_path_of(place, store), place.text};
            // The candidate number is the index the next entry would get. It is stored only if the
            // key is new, and the entry is then pushed at once, which keeps entry_of and entries
            // in step.
            const auto [found, added] = strings.entry_of.emplace(key, strings.entries.size());
            if (added) {
                strings.entries.push_back({key.first, key.second, {}});
            }
            strings.entries[found->second].places.push_back({i, store});
            // Pushed once per store, even when the entry already existed, so that the list's index
            // remains the store number.
            strings.entry_under[i].push_back(found->second);
        }
    }
    return strings;
}

std::string key_path_of(const StringPlace& place, std::size_t store) {
    return store < place.keyed.size() ? place.keyed[store].path : std::string();
}

// Empty nesting gives the main chunk, and {0, 2} gives main/0/2. A number beyond the nested
// functions makes at() throw std::out_of_range. The reference points into `chunk`.
Function& function_at(Chunk& chunk, const std::vector<std::size_t>& nesting) {
    Function* function = &chunk.main;
    for (const std::size_t i : nesting) {
        function = &function->functions.at(i);
    }
    return *function;
}

// One place passed as an argument is enough for the whole entry. The same text under another key
// path is judged by that entry's own places, so the answers may differ.
bool shaped_like_identifier(const ChunkStrings& strings, const StringEntry& string) {
    const bool passed_to_call = std::ranges::any_of(string.places, [&](const PlaceUnderKey& place) {
        return strings.places[place.place].uses.argument;
    });
    return identifier_shaped(string.text, passed_to_call);
}

}  // namespace qd5::lua
