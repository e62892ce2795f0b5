// Constant uses and the string catalogue: against luac5.1's own listing of real projects'
// chunks, on a fixture using strings every way, and translations put back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lua_chunk/chunk.h"
#include "lua_chunk/constant_uses.h"
#include "lua_chunk/string_catalogue.h"
#include "tests/support/lua_corpus.h"
#include "tests/support/test_files.h"

namespace qd5::lua {
namespace {

using test_support::read_file;

// (function number in the order luac lists them, 1-based constant number, quoted string)
using ListedString = std::tuple<std::size_t, std::size_t, std::string>;

// The string constants of luac -l -l's listing: "constants (N) for ADDRESS:" opens a
// function's list; its string lines are "\tNUMBER\t\"...\"".
std::vector<ListedString> strings_luac_listed(const std::filesystem::path& listing) {
    std::ifstream in(listing);
    std::vector<ListedString> listed;
    std::size_t function = 0;
    std::size_t constants_left = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("constants (")) {
            ++function;
            constants_left = std::stoul(line.substr(11));
        } else if (constants_left > 0) {
            --constants_left;
            const std::size_t tab = line.find('\t', 1);
            if (line[tab + 1] == '"') {
                listed.emplace_back(function, std::stoul(line.substr(1)), line.substr(tab + 1));
            }
        }
    }
    return listed;
}

// luac's PrintString: C escapes, printable ASCII as is, any other byte as \ddd in decimal.
std::string luac_quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            default:
                if (byte >= 0x20 && byte < 0x7F) {
                    out += c;
                } else {
                    char digits[8];
                    std::snprintf(digits, sizeof digits, "\\%03u", byte);
                    out += digits;
                }
        }
    }
    return out + "\"";
}

// Function paths ("main", "main/0", ...) numbered in pre-order from 1, as luac lists them.
void number_functions(const Function& function, const std::string& path,
                      std::map<std::string, std::size_t>& numbers) {
    numbers.emplace(path, numbers.size() + 1);
    for (std::size_t i = 0; i < function.functions.size(); ++i) {
        number_functions(function.functions[i], path + "/" + std::to_string(i), numbers);
    }
}

std::vector<ListedString> strings_in_catalogue(const Chunk& chunk) {
    std::map<std::string, std::size_t> numbers;
    number_functions(chunk.main, "main", numbers);
    std::vector<ListedString> found;
    for (const PoEntry& entry :
         string_catalogue(chunk, {"test", "2024-01-01 00:00+0000"}).entries) {
        if (entry.is_header()) {
            continue;
        }
        const std::size_t space = entry.context->rfind(" k");
        // The catalogue shows byte 0x04, which gettext reserves, as U+2404.
        std::string text;
        for (std::size_t at = 0; at < entry.id.size(); ++at) {
            const bool symbol = entry.id.compare(at, 3, "\xE2\x90\x84") == 0;
            text.push_back(symbol ? '\x04' : entry.id[at]);
            at += symbol ? 2 : 0;
        }
        found.emplace_back(numbers.at(entry.context->substr(0, space)),
                           std::stoul(entry.context->substr(space + 2)) + 1, luac_quoted(text));
    }
    return found;
}

TEST(LuaStrings, CatalogueHoldsTheStringsLuacListsFunctionByFunction) {
    std::size_t strings = 0;
    for (const auto& entry : test_support::lua_corpus()) {
        SCOPED_TRACE(entry.source);
        const auto listed = strings_luac_listed(entry.listing);
        EXPECT_EQ(strings_in_catalogue(read_chunk(read_file(entry.full))), listed);
        strings += listed.size();
    }
    EXPECT_GT(strings, 5000u);
}

Chunk uses_fixture() {
    return read_chunk(read_file("lua_fixtures/uses.luac"));
}

TEST(LuaStrings, EachStringConstantIsFoundInEveryRoleItPlays) {
    const Chunk chunk = uses_fixture();
    struct Expected {
        const char* text;
        bool value, table_key, global_name, comparison;
    };
    const std::vector<Expected> expected = {
        {"title", false, true, false, false},      {"Title", true, false, false, false},
        {"ok", true, true, false, false},          {"menu", false, true, false, false},
        {"Menu", true, false, false, false},       {"print", false, false, true, false},
        {"os", false, false, true, false},         {"getenv", false, true, false, false},
        {"MODE", true, false, false, false},       {"debug", false, false, false, true},
        {"Debug mode", true, false, false, false}, {"greet", false, false, true, false},
    };
    const std::vector<ConstantUses> uses = constant_uses(chunk.main);
    ASSERT_EQ(uses.size(), expected.size());
    for (std::size_t k = 0; k < uses.size(); ++k) {
        SCOPED_TRACE(expected[k].text);
        EXPECT_EQ(std::get<std::string>(chunk.main.constants[k]), expected[k].text);
        EXPECT_EQ(uses[k].value, expected[k].value);
        EXPECT_EQ(uses[k].table_key, expected[k].table_key);
        EXPECT_EQ(uses[k].global_name, expected[k].global_name);
        EXPECT_EQ(uses[k].comparison, expected[k].comparison);
        EXPECT_EQ(uses[k].fixed(),
                  expected[k].table_key || expected[k].global_name || expected[k].comparison);
    }
    const std::vector<ConstantUses> nested = constant_uses(chunk.main.functions.at(0));
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_TRUE(nested[0].value);
    EXPECT_FALSE(nested[0].fixed());
}

TEST(LuaStrings, AnInstructionNamingAMissingConstantIsRefused) {
    Function function;
    function.code = {0x00004001};  // LOADK 0 1, with no constant 1
    function.constants = {std::string("only")};
    EXPECT_THROW(constant_uses(function), ChunkError);
}

TEST(LuaStrings, FixedConstantsAreFlaggedAndPlacedInTheCatalogue) {
    const PoCatalogue catalogue =
        string_catalogue(uses_fixture(), {"uses.luac", "2024-01-01 00:00+0000"});
    ASSERT_EQ(catalogue.entries.size(), 14u);
    EXPECT_TRUE(catalogue.entries[0].is_header());
    const PoEntry& title_key = catalogue.entries[1];
    EXPECT_EQ(title_key.context, "main k0");
    EXPECT_EQ(title_key.id, "title");
    EXPECT_TRUE(title_key.has_flag(fixed_flag));
    EXPECT_EQ(title_key.translation, "");
    const PoEntry& hi = catalogue.entries[13];
    EXPECT_EQ(hi.context, "main/0 k0");
    EXPECT_FALSE(hi.has_flag(fixed_flag));
    EXPECT_EQ(hi.extracted_comments,
              (std::vector<std::string>{"uses: value", "in the function defined at line 9"}));
    ASSERT_EQ(hi.references.size(), 1u);
    EXPECT_TRUE(hi.references[0].ends_with("uses.lua:10")) << hi.references[0];
}

PoEntry translated_entry(const char* context, const char* id, const char* translation) {
    PoEntry entry;
    entry.context = context;
    entry.id = id;
    entry.translation = translation;
    return entry;
}

std::string refusal_of(const Chunk& chunk, const PoCatalogue& catalogue) {
    try {
        apply_translations(chunk, catalogue);
    } catch (const TranslationError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(LuaStrings, TranslationsReplaceOnlyTheirConstants) {
    const Chunk chunk = uses_fixture();
    PoCatalogue catalogue = string_catalogue(chunk, {"uses.luac", "2024-01-01 00:00+0000"});
    catalogue.entries[2].translation = "标题";     // "Title"
    catalogue.entries[13].translation = "你好，";  // "Hi, " in the nested function
    catalogue.entries[11].translation = "调试模式";
    catalogue.entries[11].flags.push_back("fuzzy");  // not yet checked: left out
    catalogue.entries[1].translation = "title";      // a key "translated" to itself changes nothing

    const Translation result = apply_translations(chunk, catalogue);
    EXPECT_EQ(result.replaced, 2u);
    Chunk expected = chunk;
    expected.main.constants[1] = std::string("标题");
    expected.main.functions[0].constants[0] = std::string("你好，");
    EXPECT_EQ(result.chunk, expected);
}

TEST(LuaStrings, TranslatingAKeyAGlobalOrAComparedValueIsRefusedByName) {
    const Chunk chunk = uses_fixture();
    PoCatalogue catalogue;
    catalogue.entries = {
        translated_entry("main k0", "title", "标题"), translated_entry("main k2", "ok", "好"),
        translated_entry("main k5", "print", "打印"), translated_entry("main k9", "debug", "调试"),
        translated_entry("main k1", "Title", "标题")};
    for (PoEntry& entry : catalogue.entries) {
        entry.line = 10;
    }
    const std::string message = refusal_of(chunk, catalogue);
    EXPECT_NE(message.find("4 entries translate strings that must stay"), std::string::npos)
        << message;
    for (const char* named : {"\"main k0\"", "\"main k2\"", "\"main k5\"", "\"main k9\""}) {
        EXPECT_NE(message.find(named), std::string::npos) << named << " in " << message;
    }
    EXPECT_EQ(message.find("main k1"), std::string::npos) << message;
}

TEST(LuaStrings, ACatalogueOfAnotherVersionIsRefused) {
    const Chunk chunk = uses_fixture();
    const std::vector<std::pair<const char*, PoEntry>> cases = {
        {"the msgid changed", translated_entry("main k1", "Old title", "")},
        {"no such constant", translated_entry("main k40", "Title", "标题")},
        {"not a string constant", translated_entry("main/1 k0", "Hi, ", "")},
        {"no msgctxt", translated_entry("", "Title", "标题")},
    };
    for (const auto& [name, entry] : cases) {
        PoCatalogue catalogue;
        catalogue.entries = {entry};
        if (std::string(name) == "no msgctxt") {
            catalogue.entries[0].context.reset();
        }
        EXPECT_NE(refusal_of(chunk, catalogue).find("another version"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace qd5::lua
