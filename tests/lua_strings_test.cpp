// Constant uses and the string catalogue: against luac5.1's own listing of real projects'
// chunks, on a fixture using strings every way, and translations put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lua_chunk/changed_strings.h"
#include "lua_chunk/chunk.h"
#include "lua_chunk/code_like.h"
#include "lua_chunk/constant_uses.h"
#include "lua_chunk/format_directives.h"
#include "lua_chunk/instructions.h"
#include "lua_chunk/string_catalogue.h"
#include "lua_chunk/string_places.h"
#include "tests/support/lua_corpus.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace qd5::lua {
namespace {

using po::CarriedOver;
using po::po_quoted;
using po::PoCatalogue;
using po::PoEntry;
using po::read_po;
using po::write_po;
using test_support::read_file;

// (function number in the order luac lists them, 1-based constant number, quoted string)
using ListedString = std::tuple<std::size_t, std::size_t, std::string>;

// The string constants of luac -l -l's listing: "constants (N) for ADDRESS:" opens a
// function's list; its string lines are "\tNUMBER\t\"...\"".
std::vector<ListedString> strings_luac_listed(const std::filesystem::path& listing) {
    // A listing that cannot be opened gives an empty result, not an error, since the first getline
    // fails at once. The comparison with strings_in_places then fails for a chunk that holds
    // strings, so a missing listing does show up in the test.
    std::ifstream in(listing);
    std::vector<ListedString> listed;
    // Numbers the functions by the order of their constant lists: the first "constants (" line
    // makes this 1, which is the number number_functions gives to "main". The two sides of the
    // comparison agree only through this shared counting.
    std::size_t function = 0;
    std::size_t constants_left = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("constants (")) {
            ++function;
            // The 11 characters skipped are "constants (", and stoul stops at the closing
            // parenthesis: "constants (3) for ..." leaves 3 lines to read. A function without
            // constants leaves 0, so the lines after its heading are passed over.
            constants_left = std::stoul(line.substr(11));
        } else if (constants_left > 0) {
            // Every line of the list counts, numbers and booleans as well as strings. Counting the
            // strings alone would run past the end of the list and take lines of the listing's
            // next section for constants.
            --constants_left;
            // The search starts at 1 to pass the tab that opens the line. In "\t2\t\"ok\"" it
            // finds the tab at index 2, so line[3] is the quote that tells a string from a number,
            // nil or boolean.
            const std::size_t tab = line.find('\t', 1);
            if (line[tab + 1] == '"') {
                // The quoted text is kept as luac printed it, quotes and escapes included. The
                // other side is brought into that form by luac_quoted, so no unescaping is needed
                // here. stoul reads the constant's number and stops at the second tab.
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
        // char may be signed, so a byte of UTF-8 text such as 0xE5 could be negative. Without the
        // cast it would miss the range test as intended below and reach snprintf as a huge
        // unsigned number instead of 229.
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
                // Only 0x20 to 0x7E pass unchanged. DEL (0x7F) and every byte of a multi-byte
                // UTF-8 character go to the decimal form, so one Chinese character becomes three
                // escapes.
                if (byte >= 0x20 && byte < 0x7F) {
                    out += c;
                } else {
                    char digits[8];
                    // Three digits with leading zeros: byte 1 becomes \001 and byte 0xE5 becomes
                    // \229. With its backslash and closing zero that is five characters, within
                    // the buffer of eight.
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
    // The size is read before the new path goes in, so the first call stores 1 for "main". A
    // function gets its number before its children do: with main/0, main/0/0 and main/1 below it
    // the numbers run 2, 3, 4.
    numbers.emplace(path, numbers.size() + 1);
    for (std::size_t i = 0; i < function.functions.size(); ++i) {
        // Recursing at once into each child, before its next sibling, is what makes the order
        // pre-order. Numbering all children of one level first would shift the numbers as soon as
        // a nested function had functions of its own.
        number_functions(function.functions[i], path + "/" + std::to_string(i), numbers);
    }
}

// Brings chunk_strings' places into the same tuples strings_luac_listed makes, so the two vectors
// can be compared whole: function number, constant number and quoted text, and the order in which
// they come.
std::vector<ListedString> strings_in_places(const Chunk& chunk) {
    std::map<std::string, std::size_t> numbers;
    number_functions(chunk.main, "main", numbers);
    std::vector<ListedString> found;
    for (const StringPlace& place : chunk_strings(chunk).places) {
        // A position reads like "main/0 k3": the function's path, then " k" and the constant's
        // number from 0. Splitting at the last " k" gives the path for the lookup and the number
        // for the check below.
        const std::size_t space = place.position.rfind(" k");
        EXPECT_EQ(place.position.substr(space + 2), std::to_string(place.constant));
        // at() throws for a path that number_functions did not record, so a position naming a
        // function the chunk lacks cannot slip by. The constant's number goes up by one because
        // luac counts constants from 1.
        found.emplace_back(numbers.at(place.position.substr(0, space)), place.constant + 1,
                           luac_quoted(place.text));
    }
    return found;
}

TEST(LuaStrings, PlacesAreTheStringsLuacListsFunctionByFunction) {
    std::size_t strings = 0;
    for (const auto& entry : test_support::lua_corpus()) {
        SCOPED_TRACE(entry.source);
        const auto listed = strings_luac_listed(entry.listing);
        // The order counts as well as the content: chunk_strings has to give its places function
        // by function and, inside a function, by constant number, or equal sets of strings would
        // still fail here.
        EXPECT_EQ(strings_in_places(read_chunk(read_file(entry.full))), listed);
        strings += listed.size();
    }
    // Guards against an empty success: with no corpus, or with listings from which no string was
    // read, the comparisons above would find nothing to disagree on.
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
    // The rows stand in the order of the main function's constants, and row k is checked against
    // constant k. A change to the fixture's script that adds or moves a constant therefore needs
    // the rows moved too. "ok" is in the table for playing two roles at once.
    const std::vector<Expected> expected = {
        {"title", false, true, false, false},      {"Title", true, false, false, false},
        {"ok", true, true, false, false},          {"menu", false, true, false, false},
        {"Menu", true, false, false, false},       {"print", false, false, true, false},
        {"os", false, false, true, false},         {"getenv", false, true, false, false},
        {"MODE", true, false, false, false},       {"debug", false, false, false, true},
        {"Debug mode", true, false, false, false}, {"greet", false, false, true, false},
    };
    const std::vector<ConstantUses> uses = constant_uses(chunk.main);
    // An ASSERT, because the loop indexes expected and the chunk's constants by the same k. A
    // count that differs has to end the test before an index runs past the shorter one.
    ASSERT_EQ(uses.size(), expected.size());
    for (std::size_t k = 0; k < uses.size(); ++k) {
        SCOPED_TRACE(expected[k].text);
        EXPECT_EQ(std::get<std::string>(chunk.main.constants[k]), expected[k].text);
        EXPECT_EQ(uses[k].value, expected[k].value);
        EXPECT_EQ(uses[k].table_key, expected[k].table_key);
        EXPECT_EQ(uses[k].global_name, expected[k].global_name);
        EXPECT_EQ(uses[k].comparison, expected[k].comparison);
        // One role that pins the text is enough to make it fixed, whatever else it does. "ok" is
        // both a value and a table key, so it is fixed; "Title" is a value only, so it is free to
        // be translated.
        EXPECT_EQ(uses[k].fixed(),
                  expected[k].table_key || expected[k].global_name || expected[k].comparison);
    }
    // Each function has its own constants and is analysed by itself: the call on main says nothing
    // about the constants of a nested function, so the first one inside it gets a call of its own.
    const std::vector<ConstantUses> nested = constant_uses(chunk.main.functions.at(0));
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_TRUE(nested[0].value);
    EXPECT_FALSE(nested[0].fixed());
}

TEST(LuaStrings, AnInstructionNamingAMissingConstantIsRefused) {
    Function function;
    // The low six bits, 1, are the opcode, the next eight are register 0, and the bits from 14 up
    // are the constant's number: 0x4001 >> 14 is 1. The list below has only constant 0, so the
    // number is one too high.
    function.code = {0x00004001};  // LOADK 0 1, with no constant 1
    function.constants = {std::string("only")};
    EXPECT_THROW(constant_uses(function), ChunkError);
}

TEST(LuaStrings, FormatDirectivesAreReadAsStringFormatReadsThem) {
    // The expected string has one letter per directive in the order of the text, without flags,
    // width or precision. "%%" adds no letter. An empty string and nullopt are different answers:
    // "plain" is a valid format with no directives, while nullopt means the text cannot be read as
    // a format.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"plain", ""},
        {"100%% done", ""},
        {"%s and %d", "sd"},
        {"%-5.2f|%+d|% i|%#x|%05X|%.3s|%c|%q|%o|%u|%e|%E|%g|%G", "fdixXscqoueEgG"},
        {"%5", std::nullopt},    // no conversion
        {"100%", std::nullopt},  // a lone % at the end
        {"%S+", std::nullopt},   // a pattern item
        {"[%a_][%w_]*", std::nullopt},
        {"%123d", std::nullopt},     // width of three digits
        {"%.123f", std::nullopt},    // precision of three digits
        {"%-+ #0d", "d"},            // five flags
        {"%-+ #0-d", std::nullopt},  // six
        {"%1$s", std::nullopt},      // positions are C's, not Lua's
    };
    for (const auto& [text, conversions] : cases) {
        EXPECT_EQ(format_conversions(text), conversions) << text;
    }
}

// Two builds of one script, with and without debug information. Tests that take the stripped one
// show that the analysis does not lean on names of locals or on line numbers.
Chunk catalogue_fixture(bool stripped) {
    return read_chunk(
        read_file(stripped ? "lua_fixtures/catalogue.s.luac" : "lua_fixtures/catalogue.luac"));
}

// Finds the uses of a constant by its text. The two lists run in parallel, so uses must come from
// constant_uses on this same function. The result refers into the caller's vector: a temporary
// vector may be passed only when the result is read within the same expression.
const ConstantUses& uses_of(const Function& function, const std::vector<ConstantUses>& uses,
                            const std::string& text) {
    for (std::size_t k = 0; k < function.constants.size(); ++k) {
        if (function.constants[k] == Constant(text)) {
            return uses[k];
        }
    }
    // A text missing from the fixture ends the test with its name. Returning empty uses instead
    // would let the EXPECT_FALSE checks below pass for a constant that is not there.
    throw std::runtime_error("no constant " + text);
}

TEST(LuaStrings, PatternsAndModuleNamesAreFoundWhereTheCallNamesItsFunction) {
    const Chunk chunk = catalogue_fixture(true);
    const std::vector<ConstantUses> main = constant_uses(chunk.main);
    EXPECT_TRUE(uses_of(chunk.main, main, "game.utils").module_name);
    // The text is free here in the main function and is looked up again in the nested one below.
    // Each lookup goes through its own function's constants, so the two answers are independent.
    EXPECT_FALSE(uses_of(chunk.main, main, "Start").fixed());
    // In a stripped chunk the functions can be told apart by position only: 0 is the one called
    // describe here and 1 is prompt, in the order the script defines them.
    const Function& describe = chunk.main.functions.at(0);
    const std::vector<ConstantUses> uses = constant_uses(describe);
    EXPECT_TRUE(uses_of(describe, uses, "^(%S+)").pattern);
    // An argument of another call, and the subject of rep, are values.
    EXPECT_FALSE(uses_of(describe, uses, "Start").fixed());
    EXPECT_FALSE(uses_of(describe, uses, "Quit").fixed());
    // A key held in a local first is a key all the same.
    const Function& prompt = chunk.main.functions.at(1);
    // The vector from constant_uses is a temporary. It lives until the end of this whole
    // expression, and table_key is read before that, so the reference uses_of returns is still
    // good.
    EXPECT_TRUE(uses_of(prompt, constant_uses(prompt), "night").table_key);
}

// What one catalogue entry should look like. Context and id together identify an entry. The number
// of places is counted from its "at main" comments, so it tells how many uses were merged into it.
struct ExpectedEntry {
    std::optional<std::string> context;
    std::string id;
    bool format;
    std::size_t places;
};

TEST(LuaStrings, EntriesAreNamedByKeyPathAndTextWithTheirPlacesInComments) {
    // In catalogue order, which the test checks by index. "Start" and "Quit" each appear twice
    // because the key path is part of an entry's identity: "Start" under title_start is one entry,
    // and "Start" without a key path is another that a translator may word differently.
    const std::vector<ExpectedEntry> expected = {
        {"title_start", "Start", false, 1},
        {"menu.pause.title", "Paused", false, 1},
        {"menu.items", "Resume", false, 1},
        {"menu.items", "Quit", false, 1},
        {"[1001]", "Saved %d of %d files.", true, 1},
        {"greeting", "Hello, %s!", true, 1},
        {std::nullopt, "Start", false, 2},  // in describe and in prompt: one entry
        {std::nullopt, "Quit", false, 1},
        {std::nullopt, "Press %s to go on", true, 1},
    };
    // Both builds have to give the same entries, comments and flags. The references are the one
    // point where the expectation differs between them.
    for (const bool stripped : {false, true}) {
        SCOPED_TRACE(stripped ? "stripped" : "with debug information");
        const PoCatalogue catalogue = string_catalogue(catalogue_fixture(stripped),
                                                       {"catalogue.luac", "2024-01-01 00:00+0000"});
        // The extra entry is the catalogue's header, which stands at index 0. That is why the loop
        // below reads entry i + 1 for row i.
        ASSERT_EQ(catalogue.entries.size(), expected.size() + 1);
        // Keys (and "night", a key through a local), globals, the compared "idle", the pattern
        // and the module name stay out.
        EXPECT_TRUE(catalogue.entries[0].translator_comments.at(0).starts_with(
            "脚本中有 20 个字符串没有收入本目录"))
            << catalogue.entries[0].translator_comments[0];
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const PoEntry& entry = catalogue.entries[i + 1];
            SCOPED_TRACE(expected[i].id);
            EXPECT_EQ(entry.context, expected[i].context);
            EXPECT_EQ(entry.id, expected[i].id);
            EXPECT_EQ(entry.has_flag("lua-format"), expected[i].format);
            // Only comments that name a place are counted. An entry may carry notes to the
            // translator as well, and those must not be taken for further places.
            EXPECT_EQ(std::ranges::count_if(entry.extracted_comments,
                                            [](const std::string& comment) {
                                                return comment.starts_with("at main");
                                            }),
                      expected[i].places);
            // Places come before notes in an entry's comments, so the first one is always expected
            // to name a place.
            EXPECT_TRUE(entry.extracted_comments[0].starts_with("at main"))
                << entry.extracted_comments[0];
            // A reference is a source line, which comes from the debug information. Stripping
            // removes it, so the stripped chunk gives none, while the other gives one for each
            // place.
            EXPECT_EQ(entry.references.size(), stripped ? 0 : expected[i].places);
        }
    }
}

// A chunk whose main function loads each of `texts` into a register, as a local holds it.
Chunk chunk_loading(const std::vector<std::string>& texts) {
    // The chunk is meant for analysis, not for running: the code holds the loads and no return. As
    // the texts are neither stored under a key nor passed to a call, their entries have no
    // msgctxt.
    Chunk chunk;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // LOADK k k: opcode 1 in the low six bits, register k from bit 6, constant k from bit 14.
        // For k = 1 this is 0x4041. The register field has eight bits, so at most 256 texts fit: k
        // = 256 would spill into the constant's number.
        chunk.main.code.push_back(static_cast<std::uint32_t>(0x01 | (k << 6) | (k << 14)));
        chunk.main.constants.emplace_back(texts[k]);
    }
    return chunk;
}

// Looks at the extracted comments, the ones the catalogue writes for the translator, and not at
// comments translators add themselves. An entry without comments gives false.
bool has_comment_starting(const PoEntry& entry, std::string_view start) {
    return std::ranges::any_of(entry.extracted_comments, [&](const std::string& comment) {
        return comment.starts_with(start);
    });
}

// What translators read is kept to the byte: a text of each kind with a note, against the
// catalogue the kit writes for it.
TEST(LuaStrings, TheNotesToTranslatorsAreWrittenAsBefore) {
    const Bytes expected = read_file("lua_fixtures/notes.po");
    // The date is handed in and not taken from the clock, which is what makes a comparison byte
    // for byte possible. A deliberate change to the wording of a note needs notes.po written anew.
    EXPECT_EQ(write_po(string_catalogue(read_chunk(read_file("lua_fixtures/notes.s.luac")),
                                        {"notes.s.luac", "2024-01-01 00:00+0000"})),
              std::string(expected.begin(), expected.end()));
}

TEST(LuaStrings, PercentItemsThatAreNoFormatCarryANoteToKeepThem) {
    const PoCatalogue catalogue =
        string_catalogue(chunk_loading({"[%a_][%w_]*", "100%"}), {"test", "2024-01-01 00:00+0000"});
    // The header and one entry for each text; the loop starts at 1 to leave the header out.
    ASSERT_EQ(catalogue.entries.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        // Neither text can be read by string.format: "[%a_][%w_]*" is a pattern and "100%" ends in
        // a lone %. The lua-format flag would make checking tools demand valid directives, so a
        // note in the comments takes its place.
        EXPECT_FALSE(catalogue.entries[i].has_flag("lua-format"));
        EXPECT_TRUE(has_comment_starting(catalogue.entries[i], "含有 % 项"));
    }
}

TEST(LuaStrings, ASourceNameThatIsNoTextGivesNoReferenceAndTheCatalogueReadsBack) {
    // Three names that cannot stand in a reference: one with a zero byte, one with 0xFF, which
    // never occurs in UTF-8, and one with a control character. The explicit length of 8 keeps the
    // zero byte; without it the string would end at "@a".
    for (const std::string& source :
         {std::string("@a\0b.lua", 8), std::string("@\xFF.lua"), std::string("@a\x01.lua")}) {
        Chunk chunk = chunk_loading({"Start"});
        chunk.main.source = source;
        // One line number for the one instruction of the chunk. With it in place the missing
        // reference can only come from the source name, not from absent line information.
        chunk.main.line_info = {7};
        const PoCatalogue catalogue = string_catalogue(chunk, {"test", "2024-01-01 00:00+0000"});
        ASSERT_EQ(catalogue.entries.size(), 2u);
        EXPECT_TRUE(catalogue.entries[1].references.empty());
        // The header and the entry both come back, so the odd source name has not left anything in
        // the written file that the reader trips over.
        EXPECT_EQ(read_po(write_po(catalogue)).entries.size(), 2u);
    }
    // The counterpart with an ordinary name, showing that the same chunk does get a reference. The
    // "@" that Lua puts before a file name is dropped, and the line number follows a colon.
    Chunk named = chunk_loading({"Start"});
    named.main.source = "@menu.lua";
    named.main.line_info = {7};
    EXPECT_EQ(string_catalogue(named, {"test", "2024-01-01 00:00+0000"}).entries.at(1).references,
              std::vector<std::string>{"menu.lua:7"});
}

TEST(LuaStrings, CodeLikeTextsAreToldApartFromWords) {
    // Neighbouring rows mark where the line runs. "<br/>" is markup while "<b>Warning</b>" has a
    // word to translate; "%d+" is a pattern while "%d%%" is a format a player sees; a path with an
    // extension is a file name while "yes/no" is not. The empty text has no kind.
    const std::vector<std::pair<const char*, std::optional<CodeKind>>> cases = {
        {"default:stone_brick", CodeKind::identifier},
        {"ui.main_menu", CodeKind::identifier},
        {"MAX_LEVEL", CodeKind::identifier},
        {"textures/ui/frame.png", CodeKind::file_name},
        {"%s.ogg", CodeKind::file_name},
        {"main.lua", CodeKind::file_name},
        {"SPLASH.PNG", CodeKind::file_name},
        {"Intro.OGG", CodeKind::file_name},
        {"ui/SPLASH.PNG", CodeKind::file_name},
        {"%s.OGG", CodeKind::file_name},
        {"/usr/share/lua/5.1", CodeKind::file_name},
        {"//", std::nullopt},
        {"http://example.org/a page", std::nullopt},
        {"https://example.org/page", CodeKind::file_name},
        {"size[8,9]list[current_player;main;0,5;8,4;]", CodeKind::markup},
        {"label[0,0;Press start to play]", CodeKind::markup},
        {"<br/>", CodeKind::markup},
        {"#FF8800", CodeKind::markup},
        {"%Y-%m-%dT%H:%M:%S", CodeKind::date_format},
        {"!%Y-%m-%d %H:%M:%SZ", CodeKind::date_format},
        {"%d/%m/%Y", CodeKind::date_format},
        {"^%s*@(%w+)", CodeKind::lua_pattern},
        {"[%a_][%w_]*", CodeKind::lua_pattern},
        {"^(.-)%s*$", CodeKind::lua_pattern},
        {"([^,]+)", CodeKind::lua_pattern},
        {"%d+", CodeKind::lua_pattern},
        // Words, or what a player may well read.
        {"Start", std::nullopt},
        {"OK", std::nullopt},
        {"Hello, world", std::nullopt},
        {"Press %s to go on", std::nullopt},
        {"Delete %s?", std::nullopt},
        {"Saved %d of %d files.", std::nullopt},
        {"%d%%", std::nullopt},
        {"100%", std::nullopt},
        {"yes/no", std::nullopt},
        {"and/or", std::nullopt},
        {"Loading...", std::nullopt},
        {"v1.2", std::nullopt},
        {"<b>Warning</b>", std::nullopt},
        {"Open main.lua in the editor", std::nullopt},
        {"%d days ago", std::nullopt},
        {"开始游戏", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, kind] : cases) {
        EXPECT_EQ(code_kind(text), kind) << text;
    }
}

// An entry as a translator would leave it: no flags, so it counts as confirmed. The line is always
// 10, and refusals quote it; a test that needs to tell two entries apart by line sets its own
// afterwards.
PoEntry translated_entry(std::optional<std::string> context, const char* id,
                         const char* translation) {
    PoEntry entry;
    entry.context = std::move(context);
    entry.id = id;
    entry.translation = translation;
    entry.line = 10;
    return entry;
}

// Gives the message of a refusal, or "(accepted)", with no allowances set. Only TranslationError
// is turned into text; any other exception passes through and fails the test that called this.
std::string refusal_of(const Chunk& chunk, const PoCatalogue& catalogue) {
    try {
        apply_translations(chunk, catalogue);
    } catch (const TranslationError& error) {
        return error.what();
    }
    return "(accepted)";
}

// Returns the first entry with this msgctxt and msgid, for the test to edit in place. An absent
// msgctxt matches only an absent one, not an empty string. The reference points into
// catalogue.entries, so it must not be used after entries have been added or removed.
PoEntry& entry_in(PoCatalogue& catalogue, const std::optional<std::string>& context,
                  const std::string& id) {
    for (PoEntry& entry : catalogue.entries) {
        if (entry.context == context && entry.id == id) {
            return entry;
        }
    }
    // Throwing keeps a mistyped msgid in a test from silently editing nothing.
    throw std::runtime_error("no entry " + id);
}

TEST(LuaStrings, IdentifierShapedTextsAreSingleTokensShapedLikeNames) {
    struct Case {
        const char* text;
        bool passed_to_call;
        bool shaped;
    };
    // passed_to_call decides only for plain words, as the two rows of "jeep" show: alone it is a
    // word, as an argument it may be a type name. A shape such as "playerStart" counts either way,
    // and a capitalised "Start" or a long word like "reinforcements" is not caught even as an
    // argument.
    const std::vector<Case> cases = {
        {"e1", false, true},
        {"2tnk", false, true},
        {"2_tnk", false, true},
        {"ReinforcementsArrived", false, true},
        {"playerStart", false, true},
        {"tanya-rules-of-engagement", false, true},
        {"ui.main-menu", false, true},
        {"default:", false, true},
        {":farming:hoe_wood", false, true},
        {".png", false, true},
        {"jeep", true, true},
        {"infotext", true, true},
        // Words too, but shaped as names: translate lets a translation of them through.
        {"e.g.", false, true},
        {"x-ray", false, true},
        // Words, or shapes a player reads.
        {"jeep", false, false},
        {"reinforcements", true, false},  // longer than a short type name
        {"etc.", false, false},
        {"Start", true, false},
        {"OK", false, false},
        {"1st", false, false},
        {"22nd", false, false},
        {"100", false, false},
        {"Loading...", false, false},
        {"-", false, false},
        {"x-", false, false},
        // No text with a space, whatever its words look like.
        {"jeep ahead", true, false},
        {"Reinforcements Arrived", false, false},
        {"e1 e2", false, false},
        {"tanya-rules of-engagement", false, false},
        // Code-like already: that is the stronger judgement.
        {"MAX_LEVEL", false, false},
        {"mymod:stone_brick", true, false},
        {"", true, false},
    };
    for (const Case& test : cases) {
        // Texts that code_kind already recognises, such as "MAX_LEVEL", are expected to give false
        // here. So each text falls under one of the two judgements, and the stricter handling of
        // code-like texts is not weakened by this one.
        EXPECT_EQ(identifier_shaped(test.text, test.passed_to_call), test.shaped)
            << test.text << (test.passed_to_call ? " passed to a call" : "");
    }
}

TEST(LuaStrings, IdentifierShapedEntriesComeFilledAndATranslationIsLetThroughNamed) {
    const Chunk chunk = read_chunk(read_file("lua_fixtures/identifiers.luac"));
    PoCatalogue catalogue = string_catalogue(chunk, {"identifiers", "2024-01-01 00:00+0000"});
    // Keyed by msgid alone, which works because the fixture uses each text in one entry. The
    // comments on the rows tell what makes the difference for plain words: "alarm" and "loud"
    // reach a call inside tables, "tent" does not.
    const std::map<std::string, bool> shaped = {
        {"e1", true},
        {"2tnk", true},
        {"ReinforcementsArrived", true},
        {"jeep", true},  // passed to a call
        {"Establish a beachhead", false},
        {"tanya-rules-of-engagement", true},
        {"jeep ahead", false},
        {"alarm", true},  // in a table passed to a call
        {"loud", true},   // in a table in one
        {"tent", false},  // stored under a key, not passed to a call
    };
    // Together with the lookup in the loop this makes the two sets equal: no entry may be missing
    // and none may be there that the map does not know.
    ASSERT_EQ(catalogue.entries.size(), shaped.size() + 1);
    for (const PoEntry& entry : catalogue.entries) {
        if (entry.is_header()) {
            continue;
        }
        SCOPED_TRACE(entry.id);
        ASSERT_TRUE(shaped.contains(entry.id));
        EXPECT_EQ(has_comment_starting(entry, "代码（形似标识符）"), shaped.at(entry.id));
        // Shaped entries come with the msgid as their translation, so a translator who skips them
        // leaves the script unchanged. The others come empty and count as work to do.
        EXPECT_EQ(entry.translation, shaped.at(entry.id) ? entry.id : "");
    }
    const Translation as_it_comes = apply_translations(chunk, catalogue);
    // The seven rows marked true, filled with their own text, count as code-like, and the three
    // marked false as untranslated. The list of identifier-shaped translations stays empty because
    // a text put in as itself changes nothing.
    EXPECT_EQ(as_it_comes.code_like, 7u);
    EXPECT_EQ(as_it_comes.untranslated, 3u);
    EXPECT_TRUE(as_it_comes.identifier_shaped.empty());

    PoEntry& jeep = entry_in(catalogue, std::nullopt, "jeep");
    jeep.translation = "吉普车";
    // The result names the entry by its line in the catalogue, so the test sets one it can look
    // for.
    jeep.line = 21;
    const Translation translated = apply_translations(chunk, catalogue);
    EXPECT_EQ(translated.translated, 1u);
    // Unlike a code-like text such as a file name, which is refused without code_changes, this
    // translation goes in. It is reported in the result so that the caller can point it out.
    EXPECT_EQ(translated.identifier_shaped,
              std::vector<std::string>{"line 21 (msgctxt \"\", msgid \"jeep\")"});
}

TEST(LuaStrings, CodeLikeEntriesComeTranslatedAsThemselvesAndStayUnlessAllowed) {
    const Chunk chunk = chunk_loading({"textures/ui/frame.png", "Start"});
    PoCatalogue catalogue = string_catalogue(chunk, {"test", "2024-01-01 00:00+0000"});
    ASSERT_EQ(catalogue.entries.size(), 3u);
    // Refers into the catalogue, so the later edits through file are seen by each following
    // apply_translations.
    PoEntry& file = catalogue.entries[1];
    EXPECT_EQ(file.translation, file.id);
    EXPECT_TRUE(has_comment_starting(file, "代码（文件名或路径）"));
    EXPECT_TRUE(catalogue.entries[2].translation.empty());
    EXPECT_FALSE(has_comment_starting(catalogue.entries[2], "代码"));

    // As it comes: counted code-like, not as work left.
    catalogue.entries[2].translation = "开始";
    // The file name still equals its msgid. It therefore counts under code_like and under neither
    // translated nor untranslated, which leaves "Start" as the one translated entry.
    const Translation as_it_comes = apply_translations(chunk, catalogue);
    EXPECT_EQ(as_it_comes.translated, 1u);
    EXPECT_EQ(as_it_comes.untranslated, 0u);
    EXPECT_EQ(as_it_comes.code_like, 1u);

    file.translation = "textures/ui/边框.png";
    file.line = 7;
    // Without the allowance one changed file name refuses the whole catalogue, although the
    // translation of "Start" beside it is fine. The message gives the line and the kind of text,
    // so the entry can be found.
    const std::string message = refusal_of(chunk, catalogue);
    EXPECT_NE(message.find("1 entries translate code-like texts"), std::string::npos) << message;
    EXPECT_NE(message.find("line 7 (msgctxt \"\", msgid \"textures/ui/frame.png\"): file name "
                           "or path"),
              std::string::npos)
        << message;
    // The same catalogue goes in once code changes are allowed. Both entries then count as
    // translated, and constant 0, the file name, holds the new path.
    const Translation allowed = apply_translations(chunk, catalogue, {.code_changes = true});
    EXPECT_EQ(allowed.translated, 2u);
    EXPECT_EQ(allowed.chunk.main.constants[0], Constant(std::string("textures/ui/边框.png")));
}

TEST(LuaStrings, ATranslationGoesToEveryPlaceOfItsEntry) {
    const Chunk chunk = catalogue_fixture(true);
    PoCatalogue catalogue = string_catalogue(chunk, {"catalogue.luac", "2024-01-01 00:00+0000"});
    entry_in(catalogue, std::nullopt, "Start").translation = "开始";
    entry_in(catalogue, "greeting", "Hello, %s!").translation = "你好，%s！";
    PoEntry& quit = entry_in(catalogue, "menu.items", "Quit");
    quit.translation = "退出";
    // The translation is filled in all the same, so the count below shows that the flag alone
    // keeps it out of the chunk.
    quit.flags.push_back("fuzzy");  // not yet checked: left out

    const Translation result = apply_translations(chunk, catalogue);
    // Entries and places are counted apart. "Start" without a msgctxt has two places and the
    // greeting one, so two entries replace three constants. One fuzzy and six empty entries make
    // up the rest of the nine. The 20 kept are the strings the catalogue's header reports as left
    // out.
    EXPECT_EQ(result.translated, 2u);
    EXPECT_EQ(result.replaced, 3u);
    EXPECT_EQ(result.fuzzy, 1u);
    EXPECT_EQ(result.untranslated, 6u);
    EXPECT_EQ(result.kept, 20u);
    // The expected chunk is built by hand from the untranslated one, so the comparison at the end
    // also proves that nothing else changed: code, other constants and nested functions.
    Chunk expected = chunk;
    // The two places of the entry without msgctxt are in main's first two functions. The "Start"
    // of title_start is a constant of main itself, which this loop does not visit.
    for (Function* function : {&expected.main.functions[0], &expected.main.functions[1]}) {
        for (Constant& constant : function->constants) {
            if (constant == Constant(std::string("Start"))) {
                constant = std::string("开始");
            }
        }
    }
    for (Constant& constant : expected.main.constants) {
        if (constant == Constant(std::string("Hello, %s!"))) {
            constant = std::string("你好，%s！");
        }
    }
    EXPECT_EQ(result.chunk, expected);  // title_start's "Start" is another entry: untouched
}

TEST(LuaStrings, TranslatingAProtectedStringIsRefusedWithItsReason) {
    PoCatalogue catalogue;
    // Four entries translate protected strings. "Start" is free to be translated and "night",
    // though protected, has no translation. Neither of these two may appear in the message, which
    // is checked at the end.
    catalogue.entries = {translated_entry(std::nullopt, "title", "标题"),
                         translated_entry(std::nullopt, "idle", "空闲"),
                         translated_entry(std::nullopt, "^(%S+)", "^(%s+)"),
                         translated_entry(std::nullopt, "game.utils", "游戏.工具"),
                         translated_entry(std::nullopt, "Start", "开始"),
                         translated_entry(std::nullopt, "night", "")};  // left as it is
    const std::string message = refusal_of(catalogue_fixture(true), catalogue);
    EXPECT_NE(message.find("4 entries translate strings that must stay as they are"),
              std::string::npos)
        << message;
    // Each reason stands directly after its msgid, so the texts looked for tie a reason to its own
    // entry; a message with the right reasons in the wrong places would fail.
    for (const char* reason : {"\"title\"): table key", "\"idle\"): compared value",
                               "\"^(%S+)\"): pattern", "\"game.utils\"): module name"}) {
        EXPECT_NE(message.find(reason), std::string::npos) << reason << " in " << message;
    }
    EXPECT_EQ(message.find("\"Start\""), std::string::npos) << message;
    EXPECT_EQ(message.find("\"night\""), std::string::npos) << message;

    // A global's name the script also compares with: both reasons.
    Chunk bound_twice;
    bound_twice.main.constants.emplace_back(std::string("mode"));
    // With register 0 and constant 0 the rest of GETGLOBAL is zero, so the opcode is the whole
    // instruction. In EQ the constant bit at position 23 makes the first operand constant 0 and
    // the second stays register 0. Both instructions thus use the one constant "mode".
    bound_twice.main.code = {instruction::op_getglobal,  // R0 = the global "mode"
                             instruction::op_eq | instruction::rk_constant_bit << 23};
    PoCatalogue mode;
    mode.entries = {translated_entry(std::nullopt, "mode", "模式")};
    const std::string both = refusal_of(bound_twice, mode);
    EXPECT_NE(both.find("\"mode\"): global name, compared value"), std::string::npos) << both;
}

TEST(LuaStrings, TranslationsWhoseDirectivesDifferAreRefusedNamingTheEntry) {
    struct Case {
        std::optional<std::string> context;
        const char* id;
        const char* translation;
        const char* refusal;  // null when accepted
    };
    // The conversions must agree in kind, number and order, while flags and widths may change:
    // "%5d/%-3d" is accepted for "%d of %d", and "%%" prints as a plain percent sign. "%q" for
    // "%s" is refused although both take a string.
    const std::vector<Case> cases = {
        {"greeting", "Hello, %s!", "你好！", "msgid has %s, the msgstr none"},
        {"greeting", "Hello, %s!", "你好，%d！", "msgid has %s, the msgstr %d"},
        {std::nullopt, "Press %s to go on", "按 %s 继续 %s", "the msgstr %s %s"},
        {"[1001]", "Saved %d of %d files.", "已保存 %d 个文件", "the msgstr %d"},
        {"[1001]", "Saved %d of %d files.", "已保存 %d/%d 100%", "a % that starts no directive"},
        {"[1001]", "Saved %d of %d files.", "已保存 %5d/%-3d 个文件，100%%", nullptr},
        {"greeting", "Hello, %s!", "你好，%q！", "the msgstr %q"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.translation);
        PoCatalogue catalogue;
        catalogue.entries = {translated_entry(test.context, test.id, test.translation)};
        const std::string message = refusal_of(catalogue_fixture(true), catalogue);
        // An accepted case has no refusal to look for and is not tried again as fuzzy.
        if (test.refusal == nullptr) {
            EXPECT_EQ(message, "(accepted)");
            continue;
        }
        EXPECT_NE(message.find("change their % items"), std::string::npos) << message;
        EXPECT_NE(message.find("msgid \"" + std::string(test.id) + "\""), std::string::npos)
            << message;
        // The start of the message and the msgid are the same for every refusal of an entry; this
        // part differs by case and shows what the check read in the two texts.
        EXPECT_NE(message.find(test.refusal), std::string::npos) << message;
        // Fuzzy, it is left out unchecked.
        catalogue.entries[0].flags = {"fuzzy"};
        // The very translation just refused passes when marked fuzzy. An unfinished entry can so
        // wait in the catalogue without blocking the others.
        EXPECT_EQ(refusal_of(catalogue_fixture(true), catalogue), "(accepted)");
    }
}

TEST(LuaStrings, PatternAndDateItemsAreKeptInAnyOrderUnlessAllowed) {
    struct Case {
        const char* id;
        const char* translation;
        const char* refusal;  // null when accepted
    };
    // The texts that are no format are compared by which items they hold, not by their order. "%b"
    // takes its two characters along, so "%bxy" and "%bxz" differ. The two rows with "%d" and "%%"
    // are formats, and code_changes does not loosen the check for them.
    const std::vector<Case> cases = {
        {"^%s*@(%w+)", "^%s*@(.+)", "the msgid has %s %w, the msgstr %s"},
        {"^%s*@(%w+)", "^%s*＠(%w+)", nullptr},
        {"%Y-%m-%dT%H:%M:%S", "%Y-%m-T%H:%M:%S", "the msgid has %Y %m %d %H %M %S"},
        {"%m/%d/%Y", "%Y年%m月%d日", nullptr},  // a date's items may move
        {"%bxy and %f[%w]", "%bxz 和 %f[%w]", "the msgstr %bxz %f %w"},
        {"100%", "百分之百", nullptr},  // a lone % at the end is a percent sign
        {"Saved %d of %d files.", "已保存 %d 个文件", "the msgid has %d %d, the msgstr %d"},
        {"Done: 100%%", "完成：100%",
         "the msgid has none, the msgstr a % that starts no directive"},
    };
    // One chunk holds all the msgids, and each case then brings a catalogue with a single entry.
    // The pattern used by two cases is loaded twice, but as both places have no msgctxt they
    // belong to one entry.
    std::vector<std::string> texts;
    for (const Case& test : cases) {
        texts.emplace_back(test.id);
    }
    const Chunk chunk = chunk_loading(texts);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.translation);
        PoCatalogue catalogue;
        catalogue.entries = {translated_entry(std::nullopt, test.id, test.translation)};
        // Patterns and date formats are code-like, so changing them is refused in itself. Allowing
        // that leaves the % items as the only ground for a refusal. refusal_of takes no
        // allowances, hence the try block here.
        const TranslationAllowances code_allowed{.code_changes = true};
        std::string message = "(accepted)";
        try {
            apply_translations(chunk, catalogue, code_allowed);
        } catch (const TranslationError& error) {
            message = error.what();
        }
        if (test.refusal == nullptr) {
            EXPECT_EQ(message, "(accepted)");
            continue;
        }
        EXPECT_NE(message.find("change their % items"), std::string::npos) << message;
        // po_quoted writes the msgid as the catalogue does, with quotes and escapes, so the search
        // text has the same form as the message.
        EXPECT_NE(message.find("msgid " + po_quoted(test.id)), std::string::npos) << message;
        EXPECT_NE(message.find(test.refusal), std::string::npos) << message;
        // With percent_changes as well, the entry just refused goes in. That shows the % items
        // were the last obstacle, and that each allowance lifts its own check only.
        const Translation allowed =
            apply_translations(chunk, catalogue, {.percent_changes = true, .code_changes = true});
        EXPECT_EQ(allowed.translated, 1u);
    }
}

TEST(LuaStrings, RefusalsSayWhyAnEntryDoesNotMatch) {
    // The stripped fixture has "Start" both under title_start and without a msgctxt, and "Paused"
    // under menu.pause.title only. The first two cases count on this: the message lists every
    // msgctxt the text has, with an absent one shown as \"\".
    const Chunk chunk = catalogue_fixture(true);
    struct Case {
        const char* why;
        std::vector<PoEntry> entries;
        const char* message;
    };
    PoEntry repeated = translated_entry("greeting", "Hello, %s!", "你好，%s！");
    repeated.line = 20;
    // Each case gives a part of the message, not all of it. The last one spans a line break to
    // show that two kinds of trouble are reported together, one heading after the other, and not
    // just the first one found.
    const std::vector<Case> cases = {
        {"no msgctxt, as csv2po without a template gives",
         {translated_entry(std::nullopt, "Paused", "暂停")},
         "line 10 (msgctxt \"\", msgid \"Paused\"): the chunk has this text under msgctxt "
         "\"menu.pause.title\" (a catalogue converted without its template has none)"},
        {"another msgctxt",
         {translated_entry("title", "Start", "开始")},
         "the chunk has this text under msgctxt \"title_start\", \"\""},
        {"a text of no place",
         {translated_entry(std::nullopt, "Two\nlines", "两行")},
         "1 entries name no string of the chunk (a catalogue of another version of the "
         "script?):\n  line 10 (msgctxt \"\", msgid \"Two\\nlines\") names no string"},
        {"an entry twice",
         {translated_entry("greeting", "Hello, %s!", "你好，%s！"), repeated},
         "1 entries repeat an earlier entry of the catalogue (remove one; msguniq finds them):\n"
         "  line 20 (msgctxt \"greeting\", msgid \"Hello, %s!\") repeats line 10"},
        {"two kinds at once, each on its own lines",
         {translated_entry(std::nullopt, "Two\nlines", "两行"),
          translated_entry("greeting", "Hello, %s!", "你好，%s！"), repeated},
         "names no string of the chunk\n1 entries repeat an earlier entry"},
    };
    for (const Case& test : cases) {
        PoCatalogue catalogue;
        catalogue.entries = test.entries;
        const std::string message = refusal_of(chunk, catalogue);
        EXPECT_NE(message.find(test.message), std::string::npos) << test.why << ": " << message;
        // Compared as text, since == between two const char* would compare addresses. A repeated
        // entry does match a string of the chunk, so the hint at another version of the script
        // must not be given for it.
        if (std::string_view(test.why) == "an entry twice") {
            EXPECT_EQ(message.find("another version"), std::string::npos) << message;
        }
    }
}

TEST(LuaStrings, ACatalogueOfAnotherVersionIsRefused) {
    // The last case has no translation and is refused all the same: an entry that names no string
    // shows that catalogue and script do not belong together, whether or not it would change
    // anything. An empty entry for a string that does exist is accepted, even when that string is
    // protected.
    const std::vector<std::pair<const char*, PoEntry>> cases = {
        {"the text changed", translated_entry("title_start", "Begin", "开始")},
        {"the key path changed", translated_entry("title_begin", "Start", "开始")},
        {"named by position", translated_entry("main k3", "Start", "开始")},
        {"untranslated", translated_entry("title_start", "Begin", "")},
    };
    for (const auto& [name, entry] : cases) {
        PoCatalogue catalogue;
        catalogue.entries = {entry};
        EXPECT_NE(refusal_of(catalogue_fixture(true), catalogue).find("another version"),
                  std::string::npos)
            << name;
    }
}

TEST(LuaStrings, CataloguesNamedByPositionAreCarriedOver) {
    const Chunk chunk = catalogue_fixture(true);
    // The catalogue as strings wrote it before: an entry per constant, msgctxt its position.
    PoCatalogue old;
    // chunk_strings gives protected strings as well, so the old catalogue gets an entry for each
    // of them too. Those stay untranslated below, and carrying over must not count them or report
    // them as lost.
    for (const StringPlace& place : chunk_strings(chunk).places) {
        PoEntry entry = translated_entry(place.position, place.text.c_str(), "");
        if (place.protection.empty()) {
            // The text with a mark in front, so every translation is different and the checks
            // below can tell which old entry it came from. The % items stay intact, which the
            // final apply_translations needs.
            entry.translation = "译" + place.text;
        }
        old.entries.push_back(entry);
    }
    // The two places of ("", "Start") translated two ways, and an entry of an older script.
    for (PoEntry& entry : old.entries) {
        // The space after the path keeps a longer path such as main/10 from matching. Each entry
        // made above has a msgctxt, so the dereference holds; the entry without a matching place
        // is added only after this loop.
        if (entry.id == "Start" && entry.context->starts_with("main/1 ")) {
            entry.translation = "开局";
        }
    }
    old.entries.push_back(translated_entry("main/7 k1", "Gone", "没了"));
    old.entries.back().line = 99;

    PoCatalogue fresh = string_catalogue(chunk, {"catalogue.luac", "2024-01-01 00:00+0000"});
    const CarriedOver carried = carry_over(fresh, chunk, old);
    // One for each of the nine entries of the new catalogue. The two old entries for "Start"
    // without a key path end up in one new entry and count once.
    EXPECT_EQ(carried.carried, 9u);
    // The old entry for main/7 k1 has no place in this chunk. It is reported with its line and
    // kept as obsolete, as the loop below confirms.
    ASSERT_EQ(carried.vanished.size(), 1u);
    EXPECT_NE(carried.vanished[0].find("line 99"), std::string::npos) << carried.vanished[0];
    ASSERT_EQ(carried.conflicting.size(), 1u);
    for (const PoEntry& entry : fresh.entries) {
        if (entry.is_header()) {
            continue;
        }
        SCOPED_TRACE(entry.id);
        EXPECT_EQ(entry.obsolete, entry.id == "Gone");
        // Where the two old translations of "Start" disagree, the one of the earlier place wins:
        // main/0 comes before main/1, so the marked text stays and the other wording is only
        // reported as conflicting.
        EXPECT_EQ(entry.translation, entry.obsolete ? "没了" : "译" + entry.id);
        // The entry with the conflict is marked fuzzy because a person has to choose between the
        // wordings. The "Start" under title_start had one translation and stays confirmed.
        EXPECT_EQ(entry.has_flag("fuzzy"), !entry.context && entry.id == "Start");
    }
    const Translation translation = apply_translations(chunk, fresh);
    // Nine were carried and one of them is fuzzy, so eight go in. The obsolete entry takes no part
    // and, unlike a live entry without a string, does not lead to a refusal.
    EXPECT_EQ(translation.translated, 8u);
    EXPECT_EQ(translation.fuzzy, 1u);
}

TEST(LuaStrings, AnUpdateKeepsWhatMsgmergeKeeps) {
    const Chunk before = read_chunk(read_file("lua_fixtures/moved_v1.s.luac"));
    const Chunk after = read_chunk(read_file("lua_fixtures/moved_v2.s.luac"));
    PoCatalogue old = string_catalogue(before, {"moved_v1.luac", "2024-01-01 00:00+0000"});
    // Three fates for a translation: the text of "Stone" loses its key path in the new script,
    // "Same" keeps title and also appears under intro, and "Gone" is no longer there.
    entry_in(old, "stone.description", "Stone").translation = "石头";
    entry_in(old, "title", "Same").translation = "同";
    entry_in(old, "farewell", "Gone").translation = "没了";

    PoCatalogue fresh = string_catalogue(after, {"moved_v2.luac", "2024-01-01 00:00+0000"});
    const CarriedOver carried = carry_over(fresh, after, old);
    EXPECT_EQ(carried.carried, 1u);  // title
    // A translation found under another key path is offered, not taken as settled. "Same" is
    // counted twice, as carried for title and as moved for intro, since the one old translation
    // serves both entries.
    ASSERT_EQ(carried.moved.size(), 2u);
    EXPECT_TRUE(carried.moved[0].ends_with("msgid \"Stone\") -> msgctxt \"\"")) << carried.moved[0];
    EXPECT_TRUE(carried.moved[1].ends_with("msgid \"Same\") -> msgctxt \"intro\""))
        << carried.moved[1];
    ASSERT_EQ(carried.vanished.size(), 1u);
    EXPECT_NE(carried.vanished[0].find("\"Gone\""), std::string::npos);

    const std::string written = write_po(fresh);
    // The whole entry is compared as written. The lines with "#|" tell the translator where the
    // fuzzy translation came from, "#~" marks the obsolete one, and title has neither since its
    // entry did not change.
    for (const char* expected :
         {"#, fuzzy\n#| msgctxt \"stone.description\"\n#| msgid \"Stone\"\n"
          "msgid \"Stone\"\nmsgstr \"石头\"\n",
          "#, fuzzy\n#| msgctxt \"title\"\n#| msgid \"Same\"\n"
          "msgctxt \"intro\"\nmsgid \"Same\"\nmsgstr \"同\"\n",
          "msgctxt \"title\"\nmsgid \"Same\"\nmsgstr \"同\"\n",
          "#~ msgctxt \"farewell\"\n#~ msgid \"Gone\"\n#~ msgstr \"没了\"\n"}) {
        EXPECT_NE(written.find(expected), std::string::npos) << expected << "\nin\n" << written;
    }
    // The fuzzy ones wait for the translator; intro keeps its text, title its translation.
    const Translation translation = apply_translations(after, read_po(written));
    EXPECT_EQ(translation.translated, 1u);
    EXPECT_EQ(translation.fuzzy, 2u);
    // intro and title share the constant "Same". Translating title alone means the two places need
    // different texts, so one more constant is added to the chunk.
    EXPECT_EQ(translation.added, 1u);
}

TEST(LuaStrings, AFuzzyTranslationStaysFuzzyWhereverItIsCarriedAndIsMarkedOnce) {
    const Chunk after = read_chunk(read_file("lua_fixtures/moved_v2.s.luac"));
    const ChunkStrings strings = chunk_strings(after);
    // The first place with this text supplies the position for the case named by position. That
    // case expects the translation under title, so the fixture has to have title's place first.
    const auto same = std::ranges::find(strings.places, std::string("Same"), &StringPlace::text);
    ASSERT_NE(same, strings.places.end());
    // Takes the entry by value and returns the changed copy, so title below can be used both as it
    // is and as fuzzy.
    const auto fuzzy = [](PoEntry entry) {
        entry.flags = {"fuzzy"};
        return entry;
    };
    const PoEntry title = translated_entry("title", "Same", "同");
    struct Case {
        const char* name;
        std::vector<PoEntry> previous;
        std::vector<PoEntry> compendium;
        const char* context;  // of the entry looked at
        const char* id;
        bool obsolete;
        const char* translation;
        std::vector<std::string> flags;
        std::size_t conflicting;
        std::size_t put_in;  // entries translate puts into the chunk
    };
    // In the case with two wordings the first one is kept, stays fuzzy and is reported as a
    // conflict. The same confirmed translation given twice is no conflict and goes into the chunk.
    // Only that last case has nothing fuzzy or obsolete about it, so only there put_in is 1.
    const std::vector<Case> cases = {
        {"its own entry", {fuzzy(title)}, {}, "title", "Same", false, "同", {"fuzzy"}, 0, 0},
        {"named by position",
         {fuzzy(translated_entry(same->position, "Same", "同"))},
         {},
         "title",
         "Same",
         false,
         "同",
         {"fuzzy"},
         0,
         0},
        {"a compendium's", {}, {fuzzy(title)}, "title", "Same", false, "同", {"fuzzy"}, 0, 0},
        {"kept as obsolete",
         {fuzzy(translated_entry("farewell", "Goodbye, traveller", "再见"))},
         {},
         "farewell",
         "Goodbye, traveller",
         true,
         "再见",
         {"fuzzy"},
         0,
         0},
        {"fuzzy and translated another way too",
         {fuzzy(title), translated_entry("title", "Same", "异")},
         {},
         "title",
         "Same",
         false,
         "同",
         {"fuzzy"},
         1,
         0},
        {"confirmed, twice alike", {title, title}, {}, "title", "Same", false, "同", {}, 0, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PoCatalogue previous;
        previous.entries = test.previous;
        PoCatalogue compendium;
        compendium.entries = test.compendium;
        PoCatalogue fresh = string_catalogue(after, {"moved_v2.luac", "2024-01-01 00:00+0000"});
        const CarriedOver carried = carry_over(fresh, after, previous, {compendium});
        // Obsolete entries stand in the same list as live ones, so the search asks for that state
        // as well; an entry found in the wrong state counts as missing.
        const auto found = std::ranges::find_if(fresh.entries, [&](const PoEntry& entry) {
            return entry.context == test.context && entry.id == test.id &&
                   entry.obsolete == test.obsolete;
        });
        ASSERT_NE(found, fresh.entries.end());
        EXPECT_EQ(found->translation, test.translation);
        // The whole list is compared, not just whether the flag is present, so a second "fuzzy"
        // added on the way would fail.
        EXPECT_EQ(found->flags, test.flags);
        EXPECT_EQ(carried.conflicting.size(), test.conflicting);
        // Goes through the written form and back, which shows that the flag survives in the file
        // translators get and still keeps the entry out of the chunk.
        EXPECT_EQ(apply_translations(after, read_po(write_po(fresh))).translated, test.put_in);
    }
}

TEST(LuaStrings, TranslationsLeftOverAreOfferedOnceEachThenKeptAsObsoleteWithWhy) {
    const Chunk after = read_chunk(read_file("lua_fixtures/moved_v2.s.luac"));
    PoCatalogue previous;
    // The five entries cover what can become of an old translation: two match entries of the new
    // catalogue, one has a known text whose entries are already filled, one has a text that is now
    // protected, and one has a text the chunk lacks.
    previous.entries = {translated_entry("title", "Same", "同"),
                        translated_entry("intro", "Same", "同介"),
                        translated_entry("old.title", "Same", "旧"),  // its text's entries are full
                        translated_entry(std::nullopt, "title", "标题"),  // now a table key
                        translated_entry("farewell", "Goodbye, traveller", "再见")};
    PoCatalogue fresh = string_catalogue(after, {"moved_v2.luac", "2024-01-01 00:00+0000"});
    const CarriedOver carried = carry_over(fresh, after, previous);
    EXPECT_EQ(carried.superseded,
              std::vector<std::string>{"line 10 (msgctxt \"old.title\", msgid \"Same\")"});
    EXPECT_EQ(carried.now_fixed,
              std::vector<std::string>{"line 10 (msgctxt \"\", msgid \"title\")"});
    EXPECT_EQ(
        carried.vanished,
        std::vector<std::string>{"line 10 (msgctxt \"farewell\", msgid \"Goodbye, traveller\")"});
    std::vector<std::string> obsolete;
    for (const PoEntry& entry : fresh.entries) {
        if (entry.obsolete) {
            obsolete.push_back(entry.id + " " + entry.translation);
        }
    }
    // All three leftovers are kept, in the order of the previous catalogue, whatever the reason
    // they were not used. Nothing a translator wrote is lost.
    EXPECT_EQ(obsolete,
              (std::vector<std::string>{"Same 旧", "title 标题", "Goodbye, traveller 再见"}));

    // Two old key paths of a text, and two new ones: each new one is offered a translation of
    // its own before any is offered twice.
    PoCatalogue renamed;
    renamed.entries = {translated_entry("old.intro", "Same", "甲"),
                       translated_entry("old.title", "Same", "乙")};
    PoCatalogue offered = string_catalogue(after, {"moved_v2.luac", "2024-01-01 00:00+0000"});
    const CarriedOver moved = carry_over(offered, after, renamed);
    // The old entries are handed out in order, the first to intro and the second to title.
    // Offering the first one to both would have left the second unused and listed as superseded.
    EXPECT_EQ(entry_in(offered, "intro", "Same").translation, "甲");
    EXPECT_EQ(entry_in(offered, "title", "Same").translation, "乙");
    EXPECT_TRUE(moved.superseded.empty());

    // A previous catalogue and a compendium with nothing translated leave the new one as it was.
    PoCatalogue empty = string_catalogue(after, {"moved_v2.luac", "2024-01-01 00:00+0000"});
    // Copied before carry_over, which changes its first argument. The copy serves as previous
    // catalogue and compendium and then as the state to compare with.
    const PoCatalogue untouched = empty;
    const CarriedOver nothing = carry_over(empty, after, untouched, {untouched});
    EXPECT_EQ(write_po(empty), write_po(untouched));
    EXPECT_EQ(nothing.compendium_filled, 0u);
}

TEST(LuaStrings, ATextOfTheSameCharactersInAnotherOrderIsOfferedNothing) {
    // Alike by the character classes' bound, not by the full comparison.
    const Chunk chunk = chunk_loading({"Start the game"});
    PoCatalogue previous;
    // The new text written backwards: the same 14 characters, so a comparison that only counts
    // characters would call the two identical. Only a comparison that follows their order tells
    // them apart.
    previous.entries = {translated_entry(std::nullopt, "emag eht tratS", "戏游始开")};
    PoCatalogue fresh = string_catalogue(chunk, {"test", "2024-01-01 00:00+0000"});
    const CarriedOver carried = carry_over(fresh, chunk, previous);
    EXPECT_TRUE(carried.suggested.empty());
    EXPECT_EQ(fresh.entries[1].translation, "");
    // Entry 2 is the old one, added after the header and the new text. An offer that was not made
    // leaves the old translation as obsolete.
    EXPECT_TRUE(fresh.entries[2].obsolete);
}

TEST(LuaStrings, OfEquallySimilarTextsTheFirstIsOfferedThePreviousCataloguesFirst) {
    const Chunk chunk = chunk_loading({"Start the game"});
    PoCatalogue old;
    // Each of the three candidates is the new text with one more character at its end, so all are
    // equally similar and only their order can decide.
    old.entries = {translated_entry(std::nullopt, "Start the game!", "开始游戏！"),
                   translated_entry(std::nullopt, "Start the game?", "开始游戏？")};
    PoCatalogue compendium;
    compendium.entries = {translated_entry(std::nullopt, "Start the game.", "开始游戏。")};
    // Running both orders shows that position decides and not something in the texts, such as how
    // \"!\" and \"?\" sort.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "in order");
        PoCatalogue previous = old;
        if (reversed) {
            std::ranges::reverse(previous.entries);
        }
        PoCatalogue fresh = string_catalogue(chunk, {"test", "2024-01-01 00:00+0000"});
        carry_over(fresh, chunk, previous, {compendium});
        // previous_id records the text an offered translation was made for, which tells here which
        // candidate was chosen.
        EXPECT_EQ(fresh.entries[1].previous_id, previous.entries[0].id);
        PoCatalogue alone = string_catalogue(chunk, {"test", "2024-01-01 00:00+0000"});
        // Without a previous catalogue the compendium's text is offered. So it was similar enough
        // all along and lost above only because the previous catalogue comes first.
        carry_over(alone, chunk, {}, {compendium});
        EXPECT_EQ(alone.entries[1].previous_id, "Start the game.");
    }
}

TEST(LuaStrings, OfEquallySimilarTextsTheFirstIsOfferedThoughALaterOneIsComparedFirst) {
    // Both are 13 of 14 characters like the new text. The later one holds only the new text's
    // characters, so its cheap bound is higher and it is compared first; the earlier still wins,
    // and a third equal one after both does not.
    const Chunk chunk = chunk_loading({"Start the game"});
    PoCatalogue previous;
    previous.entries = {translated_entry(std::nullopt, "Start the gamX", "开始游戏X"),
                        translated_entry(std::nullopt, "Start the gmae", "开始游戏"),
                        translated_entry(std::nullopt, "Start the gamY", "开始游戏Y")};
    PoCatalogue fresh = string_catalogue(chunk, {"test", "2024-01-01 00:00+0000"});
    carry_over(fresh, chunk, previous, {});
    // Both the msgid and the translation are checked: they have to come from the same old entry,
    // even though another candidate was compared before it.
    EXPECT_EQ(fresh.entries[1].previous_id, "Start the gamX");
    EXPECT_EQ(fresh.entries[1].translation, "开始游戏X");
}

TEST(LuaStrings, ALaterTextMoreAlikeThanTheOneComparedFirstIsOffered) {
    // The first holds only the new text's characters, so its cheap bound is the highest and it is
    // compared first; the later one is more alike all the same.
    const Chunk chunk = chunk_loading({"Start the game"});
    PoCatalogue previous;
    previous.entries = {translated_entry(std::nullopt, "Start the gmae", "开始游戏"),
                        translated_entry(std::nullopt, "Start the game!", "开始游戏！")};
    PoCatalogue fresh = string_catalogue(chunk, {"test", "2024-01-01 00:00+0000"});
    carry_over(fresh, chunk, previous, {});
    // Here the first place in the list must not win. Order breaks ties only, so the search has to
    // go on after a good first candidate as long as a later one could be better.
    EXPECT_EQ(fresh.entries[1].previous_id, "Start the game!");
}

TEST(LuaStrings, ASimilarTextIsOfferedOnlyToAnEntryLeftEmpty) {
    // A new file name (code-like, filled in as itself) and a text, each like an old one; the file
    // name translated under another key path too, and in another catalogue of the team.
    const Chunk chunk = chunk_loading({"textures/ui/frame2.png", "Start the game"});
    PoCatalogue old;
    old.entries = {translated_entry(std::nullopt, "textures/ui/frame.png", "textures/ui/边框.png"),
                   translated_entry(std::nullopt, "Start the game!", "开始游戏！"),
                   translated_entry("icon", "textures/ui/frame2.png", "textures/ui/边框2.png")};
    // Only this old entry has a translator's comment, so the check below can show that the comment
    // travels with an offered translation.
    old.entries[1].translator_comments = {"checked"};
    PoCatalogue compendium;
    compendium.entries = {
        translated_entry(std::nullopt, "textures/ui/frame2.png", "textures/ui/框2.png")};
    PoCatalogue fresh = string_catalogue(chunk, {"test", "2024-01-01 00:00+0000"});
    const CarriedOver carried = carry_over(fresh, chunk, old, {compendium});
    // The header, the two texts of the chunk, then two old entries kept as obsolete. The indexes
    // used below rest on this count, so a mismatch ends the test here.
    ASSERT_EQ(fresh.entries.size(), 5u);
    const PoEntry& file = fresh.entries[1];
    // The entry came filled with its own text, so nothing is put in its place: not the similar old
    // name, not the same name from under icon, not the compendium's translation.
    EXPECT_EQ(file.translation, file.id);
    EXPECT_TRUE(file.flags.empty());
    EXPECT_FALSE(file.previous_id);
    const PoEntry& text = fresh.entries[2];
    EXPECT_EQ(text.translation, "开始游戏！");
    EXPECT_TRUE(text.has_flag("fuzzy"));
    EXPECT_EQ(text.previous_id, "Start the game!");
    EXPECT_EQ(text.translator_comments, std::vector<std::string>{"checked"});
    ASSERT_EQ(carried.suggested.size(), 1u);
    EXPECT_TRUE(carried.moved.empty());
    EXPECT_EQ(carried.compendium_filled, 0u);
    // The file names' old translations, offered to no one, stay as obsolete; the text's does not.
    EXPECT_TRUE(fresh.entries[3].obsolete);
    EXPECT_EQ(fresh.entries[3].id, "textures/ui/frame.png");
    EXPECT_TRUE(fresh.entries[4].obsolete);
    EXPECT_EQ(fresh.entries[4].context, "icon");
    // The two old file names are left over for different reasons. frame.png is no longer in the
    // chunk, so it has vanished; frame2.png is, but its entry was already full, so the one under
    // icon is superseded.
    EXPECT_EQ(carried.vanished.size(), 1u);
    EXPECT_EQ(carried.superseded.size(), 1u);
    // Fuzzy, so translate leaves it out until the translator confirms it.
    const Translation translation = apply_translations(chunk, fresh);
    // The file name stands for itself and does not count as translated, and the other entry is
    // fuzzy, so nothing goes into the chunk.
    EXPECT_EQ(translation.translated, 0u);
    EXPECT_EQ(translation.fuzzy, 1u);
}

TEST(LuaStrings, ACatalogueBackFromCsvIsToldByItsShape) {
    // "Same" stands under intro and title.
    const Chunk chunk = read_chunk(read_file("lua_fixtures/moved_v2.s.luac"));
    struct Case {
        const char* name;
        const char* intro;
        const char* title;
        bool fuzzy_intro;
        std::vector<std::string> emptied;
    };
    // An entry is reported as emptied when the same text is translated under another msgctxt while
    // this one is blank and not fuzzy. If both are blank there is no translation to have lost, and
    // the fuzzy flag says the blank is intended.
    const std::vector<Case> cases = {
        {"one entry of the text emptied",
         "",
         "同",
         false,
         {"line 10 (msgctxt \"intro\", msgid \"Same\")"}},
        {"both translated", "同", "同", false, {}},
        {"both empty", "", "", false, {}},
        {"left empty for now, marked fuzzy", "", "同", true, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PoCatalogue catalogue = string_catalogue(chunk, {"moved_v2", "2024-01-01 00:00+0000"});
        PoEntry& intro = entry_in(catalogue, "intro", "Same");
        intro.translation = test.intro;
        // The report quotes the entry's line; 10 is what the first case expects to read.
        intro.line = 10;
        if (test.fuzzy_intro) {
            intro.flags.emplace_back("fuzzy");
        }
        entry_in(catalogue, "title", "Same").translation = test.title;
        EXPECT_EQ(apply_translations(chunk, catalogue).emptied, test.emptied);
    }
    PoCatalogue catalogue = string_catalogue(chunk, {"moved_v2", "2024-01-01 00:00+0000"});
    EXPECT_FALSE(apply_translations(chunk, catalogue).from_csv);
    // Two near misses: one has the wording but not the ending .csv, the other the ending but not
    // the wording. They stay in the header as the loop goes on, so the final check also shows that
    // the right comment is found among others.
    for (const char* other : {"extracted from moved_v2.lua", "moved_v2.csv"}) {
        catalogue.entries[0].extracted_comments.emplace_back(other);
        EXPECT_FALSE(apply_translations(chunk, catalogue).from_csv) << other;
    }
    catalogue.entries[0].extracted_comments.emplace_back("extracted from moved_v2.csv");
    EXPECT_TRUE(apply_translations(chunk, catalogue).from_csv);
}

TEST(LuaStrings, APlacesOwnConstantFitsUpToTheLastOneItsOperandReaches) {
    // t.b's SETTABLE names "Same" by its C operand, which reaches constants 0..255: after 255
    // constants the one added for t.b is constant 255, after 256 there is none it could name.
    struct Case {
        const char* fixture;
        std::size_t constants;
        const char* refusal;  // none when the translation goes in
    };
    const std::vector<Case> cases = {
        {"lua_fixtures/constants_255.s.luac", 255, nullptr},
        {"lua_fixtures/constants_256.s.luac", 256,
         "(msgctxt \"b\", msgid \"Same\"): instruction 2 of main (the main chunk) names the text "
         "by an operand that reaches constants 0..255, and the function has 256 already"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fixture);
        const Chunk chunk = read_chunk(read_file(test.fixture));
        // The test is about the exact limit, so a fixture rebuilt with another number of constants
        // has to fail here and not give a misleading result below.
        ASSERT_EQ(chunk.main.constants.size(), test.constants);
        PoCatalogue catalogue = string_catalogue(chunk, {"constants", "2024-01-01 00:00+0000"});
        // Both keys store the one constant "Same". With two translations one place can have the
        // constant changed where it stands, and the other needs a constant of its own; this is
        // what brings the operand's limit into play.
        entry_in(catalogue, "a", "Same").translation = "甲";
        entry_in(catalogue, "b", "Same").translation = "乙";
        if (test.refusal != nullptr) {
            const std::string refusal = refusal_of(chunk, catalogue);
            EXPECT_NE(refusal.find(test.refusal), std::string::npos) << refusal;
            continue;
        }
        const Translation translation = apply_translations(chunk, catalogue);
        EXPECT_EQ(translation.added, 1u);
        ASSERT_EQ(translation.chunk.main.constants.size(), 256u);
        // The new constant goes to the end of the list, so the numbers that existing instructions
        // use stay valid. With 255 constants before, its index is 255, the last one the operand
        // can name.
        EXPECT_EQ(translation.chunk.main.constants[255], Constant(std::string("乙")));
        const Bytes written = write_chunk(translation.chunk);
        EXPECT_EQ(read_chunk(written), translation.chunk);
#ifndef _WIN32
        test_support::TempDir folder;
        test_support::write_file(folder.path() / "out.luac", written);
        // Runs the translated chunk in a real Lua 5.1, since a chunk that this code writes and
        // reads back alike could still be one Lua does not accept. The filler value shows that an
        // untouched constant still arrives where it belongs.
        const auto lua = test_support::run_program(
            "/usr/bin/lua5.1", folder.path(), "",
            {"-e", "local t = dofile('out.luac') print(t.a, t.b, t.filler[1])"});
        ASSERT_EQ(lua.exit_status, 0) << lua.errors;
        EXPECT_EQ(lua.output, "甲\t乙\tw0\n");
#endif
    }
}

TEST(LuaStrings, KeysTranslatedAlikeShareAConstantAndOneLoadCannotBeSplit) {
    // "Same" is stored under a, b and c by operands of their own; "Once", in main/0, by one
    // LOADK into a local that d and e are both stored from; "Twice", in main/1, under f by an
    // operand of its own and under g and h from one LOADK.
    const Chunk chunk = read_chunk(read_file("lua_fixtures/own_constants.s.luac"));
    // added counts the constants the chunk gains. printed is the whole set of stored texts and not
    // only the translated ones, so a change that reaches a wrong key shows up.
    struct Case {
        const char* name;
        std::vector<std::array<const char*, 3>> translations;  // (msgctxt, msgid, msgstr)
        const char* refusal;                                   // none when the translations go in
        std::size_t added;
        const char* printed;  // every stored text, as lua5.1 reads them
    };
    // With n different wordings of one text, n - 1 constants are added: b and c worded alike share
    // one, and three wordings need two. A LOADK can name only one constant, so keys filled from
    // the same load take the same translation or the catalogue is refused.
    const std::vector<Case> cases = {
        {"two keys of three translated alike",
         {{"a", "Same", "甲"}, {"b", "Same", "乙"}, {"c", "Same", "乙"}},
         nullptr,
         1,
         "甲 乙 乙 Once Once Twice Twice Twice\n"},
        {"three keys, three translations",
         {{"a", "Same", "甲"}, {"b", "Same", "乙"}, {"c", "Same", "丙"}},
         nullptr,
         2,
         "甲 乙 丙 Once Once Twice Twice Twice\n"},
        {"one load, one translation",
         {{"d", "Once", "丁"}, {"e", "Once", "丁"}},
         nullptr,
         0,
         "Same Same Same 丁 丁 Twice Twice Twice\n"},
        {"one load for two keys translated alike, another key otherwise",
         {{"f", "Twice", "己"}, {"g", "Twice", "庚"}, {"h", "Twice", "庚"}},
         nullptr,
         1,
         "Same Same Same Once Once 己 庚 庚\n"},
        {"one load, two translations",
         {{"d", "Once", "丁"}, {"e", "Once", "戊"}},
         "(msgctxt \"e\", msgid \"Once\"): instruction 0 of main/0 (the function defined at "
         "line 8) loads the text once for msgctxt \"d\" too: give both the same translation",
         0,
         nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PoCatalogue catalogue = string_catalogue(chunk, {"own", "2024-01-01 00:00+0000"});
        for (const auto& [context, id, translation] : test.translations) {
            // Only the listed entries are filled in. A text whose entries all stay empty, such as
            // \"Twice\" in the first case, has to come out unchanged.
            entry_in(catalogue, context, id).translation = translation;
        }
        if (test.refusal != nullptr) {
            const std::string refusal = refusal_of(chunk, catalogue);
            EXPECT_NE(refusal.find(test.refusal), std::string::npos) << refusal;
            continue;
        }
        const Translation translation = apply_translations(chunk, catalogue);
        EXPECT_EQ(translation.added, test.added);
#ifndef _WIN32
        test_support::TempDir folder;
        test_support::write_file(folder.path() / "out.luac", write_chunk(translation.chunk));
        // d to h are stored inside the functions make and more, so these have to be called before
        // the table can be printed. The values are joined in the order of the keys, which is the
        // order of the expected line.
        const auto lua = test_support::run_program(
            "/usr/bin/lua5.1", folder.path(), "",
            {"-e",
             "local t = dofile('out.luac') local m, n = t.make(), t.more() "
             "print(table.concat({t.a, t.b, t.c, m.d, m.e, n.f, n.g, n.h}, ' '))"});
        ASSERT_EQ(lua.exit_status, 0) << lua.errors;
        EXPECT_EQ(lua.output, test.printed);
#endif
    }
}

TEST(LuaStrings, AConstantAddedForAPlaceCountsWholeInWhatTheTranslationGrew) {
    const Chunk chunk = read_chunk(read_file("lua_fixtures/many_constants.s.luac"));
    PoCatalogue catalogue = string_catalogue(chunk, {"many.luac", "2024-01-01 00:00+0000"});
    // Two characters of three UTF-8 bytes each give the 6 used in the sum below. late_a has no
    // translation, so its \"Late\" has to stay and this text cannot simply replace it.
    entry_in(catalogue, "late_b", "Late").translation = "迟乙";  // 6 bytes beside late_a's "Late"
    entry_in(catalogue, "filler", "w000").translation = "词";
    const Translation translation = apply_translations(chunk, catalogue, {.code_changes = true});
    EXPECT_EQ(translation.added, 1u);
    EXPECT_EQ(read_chunk(write_chunk(translation.chunk)), translation.chunk);
    const auto changed = changed_strings(chunk, translation.chunk);
    // Ends the test before the dereferences below if no list of changes could be made.
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->size(), 2u);
    // A record of its own: type byte, 8-byte length, the text and its zero.
    EXPECT_EQ((*changed)[0].translation, "迟乙");
    // 1 + 8 + 6 + 1 = 16 bytes. As late_a's \"Late\" remains in the chunk, there is no old text to
    // subtract its length from.
    EXPECT_EQ((*changed)[0].growth(), 1 + 8 + 6 + 1);
    // This constant is replaced where it stands, so its type byte, length and closing zero were
    // there before. Only the text counts: 3 bytes for 4 makes the chunk one byte smaller here.
    EXPECT_EQ((*changed)[1].growth(), 3 - 4);

    // A catalogue written before late_b had an entry of its own translates it as late_a.
    std::erase_if(catalogue.entries, [](const PoEntry& entry) {
        return entry.context == "late_b" || entry.id == "w000";
    });
    entry_in(catalogue, "late_a", "Late").translation = "迟";
    const Translation older = apply_translations(chunk, catalogue);
    // With no entry asking for a text of its own, late_b follows late_a. One wording serves both
    // places, so the shared constant is changed in place and none is added.
    EXPECT_EQ(older.added, 0u);
    // Looks up the constant's index in the untranslated chunk and reads the same index in the
    // translated one, which holds because replacing a text does not move any constant.
    const auto late = std::ranges::find(chunk.main.constants, Constant(std::string("Late")));
    EXPECT_EQ(
        older.chunk.main.constants[static_cast<std::size_t>(late - chunk.main.constants.begin())],
        Constant(std::string("迟")));
}

}  // namespace
}  // namespace qd5::lua
