#include "lua_chunk/string_catalogue.h"

#include <functional>
#include <map>
#include <vector>

#include "lua_chunk/constant_uses.h"

namespace qd5::lua {

namespace {

// One string constant and where it is.
template <class FunctionType>
struct Place {
    std::string context;
    FunctionType* function;
    std::size_t index;
    ConstantUses uses;
    std::string_view source;  // the chunk's name for its source file, empty when stripped
};

// Every string constant of the chunk, functions in pre-order (the order luac -l lists them).
template <class FunctionType>
std::vector<Place<FunctionType>> string_places(FunctionType& main) {
    std::vector<Place<FunctionType>> places;
    const std::function<void(FunctionType&, const std::string&, std::string_view)> visit =
        [&](FunctionType& function, const std::string& path, std::string_view source) {
            if (function.source) {
                source = *function.source;
            }
            const std::vector<ConstantUses> uses = constant_uses(function);
            for (std::size_t k = 0; k < function.constants.size(); ++k) {
                if (std::holds_alternative<std::string>(function.constants[k])) {
                    places.push_back(
                        {path + " k" + std::to_string(k), &function, k, uses[k], source});
                }
            }
            for (std::size_t i = 0; i < function.functions.size(); ++i) {
                visit(function.functions[i], path + "/" + std::to_string(i), source);
            }
        };
    visit(main, "main", {});
    return places;
}

// gettext takes byte 0x04 for the separator of msgctxt and msgid, so no msgid may hold one:
// the catalogue shows it as U+2404, and such a string stays as it is.
constexpr std::string_view context_separator = "\x04";
constexpr std::string_view separator_symbol = "\xE2\x90\x84";

bool holds_separator(std::string_view text) {
    return text.find(context_separator) != std::string_view::npos;
}

std::string catalogue_text(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        if (c == context_separator[0]) {
            shown += separator_symbol;
        } else {
            shown += c;
        }
    }
    return shown;
}

bool kept_as_is(const ConstantUses& uses, std::string_view text) {
    return uses.fixed() || holds_separator(text);
}

std::string uses_comment(const ConstantUses& uses) {
    std::string names;
    const auto add = [&](bool used, const char* name) {
        if (used) {
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
    };
    add(uses.value, "value");
    add(uses.table_key, "table key");
    add(uses.global_name, "global name");
    add(uses.comparison, "comparison");
    return "uses: " + (names.empty() ? std::string("none") : names);
}

// "@file.lua" and "=name" are how Lua marks a chunk's source name.
std::string_view source_name(std::string_view source) {
    if (source.starts_with('@') || source.starts_with('=')) {
        source.remove_prefix(1);
    }
    return source;
}

PoEntry entry_for(const Place<const Function>& place) {
    const Function& function = *place.function;
    PoEntry entry;
    entry.extracted_comments.push_back(uses_comment(place.uses));
    entry.extracted_comments.push_back(function.line_defined == 0
                                           ? std::string("in the main chunk")
                                           : "in the function defined at line " +
                                                 std::to_string(function.line_defined));
    const std::string& text = std::get<std::string>(function.constants[place.index]);
    if (place.uses.fixed()) {
        entry.extracted_comments.push_back(
            "keep as is: translating it would change what the script does");
    }
    if (holds_separator(text)) {
        entry.extracted_comments.push_back("keep as is: control byte 0x04 shown as U+2404");
    }
    if (kept_as_is(place.uses, text)) {
        entry.flags.emplace_back(fixed_flag);
    }
    const std::optional<std::size_t> pc = place.uses.first_instruction;
    if (pc && *pc < function.line_info.size() && !place.source.empty()) {
        entry.references.push_back(std::string(source_name(place.source)) + ":" +
                                   std::to_string(function.line_info[*pc]));
    }
    entry.context = place.context;
    entry.id = catalogue_text(text);
    return entry;
}

PoEntry header_entry(const CatalogueHeader& header) {
    PoEntry entry;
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
           "\")";
}

}  // namespace

PoCatalogue string_catalogue(const Chunk& chunk, const CatalogueHeader& header) {
    PoCatalogue catalogue;
    catalogue.entries.push_back(header_entry(header));
    for (const Place<const Function>& place : string_places(chunk.main)) {
        catalogue.entries.push_back(entry_for(place));
    }
    return catalogue;
}

Translation apply_translations(const Chunk& chunk, const PoCatalogue& catalogue) {
    Translation result{chunk, 0};
    std::map<std::string, Place<Function>> places;
    for (Place<Function>& place : string_places(result.chunk.main)) {
        places.emplace(place.context, std::move(place));
    }

    std::vector<std::string> mismatched;
    std::vector<std::string> fixed;
    std::map<std::string, const PoEntry*> seen;
    std::vector<std::pair<Place<Function>*, const std::string*>> replacements;
    for (const PoEntry& entry : catalogue.entries) {
        if (entry.is_header()) {
            continue;
        }
        const auto found = entry.context ? places.find(*entry.context) : places.end();
        if (found == places.end()) {
            mismatched.push_back(entry_name(entry) + " names no string constant of the chunk");
            continue;
        }
        Place<Function>& place = found->second;
        const std::string& text = std::get<std::string>(place.function->constants[place.index]);
        if (entry.id != catalogue_text(text)) {
            mismatched.push_back(entry_name(entry) + ": its msgid is not the chunk's string");
            continue;
        }
        if (!seen.emplace(place.context, &entry).second) {
            mismatched.push_back(entry_name(entry) + " repeats an earlier entry");
            continue;
        }
        if (entry.translation.empty() || entry.has_flag("fuzzy") || entry.translation == entry.id) {
            continue;
        }
        if (kept_as_is(place.uses, text)) {
            fixed.push_back(entry_name(entry) + " translates \"" + text + "\", " +
                            uses_comment(place.uses));
            continue;
        }
        replacements.emplace_back(&place, &entry.translation);
    }

    if (!mismatched.empty() || !fixed.empty()) {
        std::string message;
        if (!mismatched.empty()) {
            message += std::to_string(mismatched.size()) +
                       " entries do not match the chunk (a catalogue of another version of the "
                       "script?):";
            for (const std::string& line : mismatched) {
                message += "\n  " + line;
            }
        }
        if (!fixed.empty()) {
            message += std::string(message.empty() ? "" : "\n") + std::to_string(fixed.size()) +
                       " entries translate strings that must stay as they are (table keys, global "
                       "names, compared values):";
            for (const std::string& line : fixed) {
                message += "\n  " + line;
            }
        }
        throw TranslationError(message);
    }
    for (const auto& [place, translation] : replacements) {
        place->function->constants[place->index] = *translation;
    }
    result.replaced = replacements.size();
    return result;
}

}  // namespace qd5::lua
