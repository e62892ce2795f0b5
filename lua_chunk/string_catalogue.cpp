#include "lua_chunk/string_catalogue.h"

#include <algorithm>
#include <optional>

#include "lua_chunk/format_directives.h"
#include "lua_chunk/string_places.h"

namespace qd5::lua {

namespace {

constexpr std::string_view format_flag = "lua-format";

std::string place_comment(const StringPlace& place) {
    return "at " + place.position +
           (place.line_defined == 0
                ? std::string(" (the main chunk)")
                : " (the function defined at line " + std::to_string(place.line_defined) + ")");
}

// Texts with '%' that string.format would not take are most likely patterns kept in a local.
constexpr std::string_view pattern_risk =
    "risk: holds % items string.format does not take; if it is a Lua pattern, keep every % item "
    "and ^$()[].*+-? as they are";

PoEntry entry_for(const ChunkStrings& strings, const StringEntry& string) {
    PoEntry entry;
    for (const std::size_t i : string.places) {
        const StringPlace& place = strings.places[i];
        entry.extracted_comments.push_back(place_comment(place));
        if (place.source_line) {
            entry.references.push_back(*place.source_line);
        }
    }
    const std::optional<std::string> conversions = format_conversions(string.text);
    if (!conversions) {
        entry.extracted_comments.emplace_back(pattern_risk);
    } else if (!conversions->empty()) {
        entry.flags.emplace_back(format_flag);
    }
    if (!string.context.empty()) {
        entry.context = string.context;
    }
    entry.id = string.text;
    return entry;
}

PoEntry header_entry(const CatalogueHeader& header, std::size_t protected_places) {
    PoEntry entry;
    entry.translator_comments.push_back(
        std::to_string(protected_places) +
        " strings of the chunk are left out: table keys, global names, compared values, "
        "patterns, module names and data, which must stay as they are.");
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
    return "line " + std::to_string(entry.line) + " (msgctxt \"" + entry.context.value_or("") +
           "\", msgid \"" + entry.id + "\")";
}

bool translated(const PoEntry& entry) {
    return !entry.translation.empty() && entry.translation != entry.id;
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

// "%s %d", for a message.
std::string directives_of(std::string_view text) {
    const std::optional<std::string> conversions = format_conversions(text);
    if (!conversions) {
        return "a % that starts no directive";
    }
    if (conversions->empty()) {
        return "none";
    }
    std::string shown;
    for (const char conversion : *conversions) {
        shown += (shown.empty() ? "%" : " %") + std::string(1, conversion);
    }
    return shown;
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
    for (const StringEntry& string : strings.entries) {
        catalogue.entries.push_back(entry_for(strings, string));
    }
    return catalogue;
}

CarriedOver carry_over(PoCatalogue& fresh, const Chunk& chunk, const PoCatalogue& previous) {
    const ChunkStrings strings = chunk_strings(chunk);
    std::map<EntryKey, PoEntry*> targets;
    for (PoEntry& entry : fresh.entries) {
        if (!entry.is_header()) {
            targets.emplace(EntryKey{entry.context.value_or(""), entry.id}, &entry);
        }
    }
    CarriedOver result;
    for (const PoEntry& old : previous.entries) {
        if (old.is_header() || !translated(old)) {
            continue;
        }
        const StringPlace* place = place_named(strings, old);
        const EntryKey key = place != nullptr ? EntryKey{place->key_path, place->text}
                                              : EntryKey{old.context.value_or(""), old.id};
        const auto target = targets.find(key);
        if (target == targets.end()) {
            if (place == nullptr || place->protection.empty()) {
                result.unplaced.push_back(entry_name(old));
            }
            continue;
        }
        PoEntry& entry = *target->second;
        if (entry.translation.empty()) {
            entry.translation = old.translation;
            entry.translator_comments = old.translator_comments;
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
    }
    return result;
}

Translation apply_translations(const Chunk& chunk, const PoCatalogue& catalogue) {
    Translation result{chunk};
    const ChunkStrings strings = chunk_strings(chunk);
    std::map<std::string_view, const StringPlace*> protected_texts;
    for (const StringPlace& place : strings.places) {
        if (!place.protection.empty()) {
            protected_texts.emplace(place.text, &place);
        }
    }

    std::vector<std::string> mismatched;
    std::vector<std::string> fixed;
    std::vector<std::string> directives;
    std::vector<const PoEntry*> given(strings.entries.size(), nullptr);
    for (const PoEntry& entry : catalogue.entries) {
        if (entry.is_header()) {
            continue;
        }
        const auto found = strings.entry_of.find({entry.context.value_or(""), entry.id});
        if (found == strings.entry_of.end()) {
            const auto kept = protected_texts.find(entry.id);
            if (kept == protected_texts.end()) {
                mismatched.push_back(entry_name(entry) + " names no string of the chunk");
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
            mismatched.push_back(entry_name(entry) + " repeats an earlier entry");
            continue;
        }
        given[found->second] = &entry;
        if (!translated(entry) || entry.has_flag("fuzzy")) {
            continue;
        }
        const std::optional<std::string> expected = format_conversions(entry.id);
        if (expected && !expected->empty() && format_conversions(entry.translation) != expected) {
            directives.push_back(entry_name(entry) + ": the msgid has " + directives_of(entry.id) +
                                 ", the msgstr " + directives_of(entry.translation));
        }
    }

    if (!mismatched.empty() || !fixed.empty() || !directives.empty()) {
        std::vector<std::string> parts;
        if (!mismatched.empty()) {
            parts.push_back(listed(mismatched.size(),
                                   "entries do not match the chunk (a catalogue of another "
                                   "version of the script?)",
                                   mismatched));
        }
        if (!fixed.empty()) {
            parts.push_back(listed(fixed.size(),
                                   "entries translate strings that must stay as they are", fixed));
        }
        if (!directives.empty()) {
            parts.push_back(listed(directives.size(),
                                   "translations change their string.format directives (number, "
                                   "order and kind must stay)",
                                   directives));
        }
        std::string message;
        for (const std::string& part : parts) {
            message += (message.empty() ? "" : "\n") + part;
        }
        throw TranslationError(message);
    }

    for (std::size_t i = 0; i < strings.entries.size(); ++i) {
        const PoEntry* entry = given[i];
        if (entry == nullptr || !translated(*entry)) {
            ++result.untranslated;
        } else if (entry->has_flag("fuzzy")) {
            ++result.fuzzy;
        } else {
            ++result.translated;
            for (const std::size_t at : strings.entries[i].places) {
                const StringPlace& place = strings.places[at];
                function_at(result.chunk, place.nesting).constants[place.constant] =
                    entry->translation;
                ++result.replaced;
            }
        }
    }
    result.kept = strings.protected_places;
    return result;
}

}  // namespace qd5::lua
