// The built qd5_archive's translators' commands, run in a folder of their own: a catalogue out,
// translations in, the result loaded by lua5.1; refusals; the payload bodies checked on the demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lua_chunk/chunk.h"
#include "po/po.h"
#include "tests/support/lua_corpus.h"
#include "tests/support/run_program.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::read_file;

// Drives the built qd5_archive as a separate program and judges it by exit status, streams and
// files written. Each test gets a fresh fixture whose temporary folder starts with uses.luac; the
// strings command turns a chunk into a PO catalogue, the helpers parse it, change entries and
// write it back, and translate reads it with the chunk. Arguments of the programs are relative to
// that folder, while fixture paths such as lua_fixtures/ are relative to the tests' own working
// directory. uses.po exists only once translate_catalogue or a strings command has made it, so
// that has to come before catalogue().
class TranslatorsKit : public testing::Test {
  protected:
    void SetUp() override { fs::copy_file("lua_fixtures/uses.luac", folder.path() / "uses.luac"); }

    // run_program changes into the folder before it starts the program, so the program is named by
    // a full path and the arguments can be bare file names. The empty text is an input that ends
    // at once; nullopt would mean a closed stream, which run_program refuses on Windows.
    ProgramRun run(const std::vector<std::string>& arguments) const {
        return test_support::run_program(test_support::program_in_working_directory("qd5_archive"),
                                         folder.path(), "", arguments);
    }

    // Runs a host program; only where the tests run natively.
    ProgramRun host(const char* program, const std::vector<std::string>& arguments) const {
        // Callers pass an absolute path such as /usr/bin/msgfmt, since the shell has already left
        // the tests' working directory when it starts the program.
        return test_support::run_program(program, folder.path(), "", arguments);
    }

    po::PoCatalogue catalogue() const {
        const Bytes text = read_file(folder.path() / "uses.po");
        return po::read_po(std::string(text.begin(), text.end()));
    }

    // Writes over uses.po whole. Together with catalogue() it makes a parse, change and write
    // cycle, so the tests never edit PO text by hand and its quoting is left to write_po.
    void write_catalogue(const po::PoCatalogue& catalogue) const {
        test_support::write_file(folder.path() / "uses.po",
                                 test_support::text_bytes(po::write_po(catalogue)));
    }

    // The catalogue of uses.luac with `translations` (msgid, msgstr) filled in.
    void translate_catalogue(const std::vector<std::pair<std::string, std::string>>& translations) {
        // GoogleTest allows ASSERT_ only in functions returning void, so this helper leaves its
        // result in uses.po. Running strings again here also throws away whatever an earlier call
        // put into the catalogue.
        ASSERT_EQ(run({"strings", "uses.luac", "-o", "uses.po"}).exit_status, 0);
        po::PoCatalogue filled = catalogue();
        for (const auto& [id, translation] : translations) {
            for (po::PoEntry& entry : filled.entries) {
                // Matches by msgid alone, under whatever msgctxt the entry has. A msgid the
                // catalogue lacks is passed over silently and shows only later, in the counts
                // translate reports.
                if (entry.id == id) {
                    entry.translation = translation;
                }
            }
        }
        write_catalogue(filled);
    }

    // The demo archive, its entry 2049330660 extracted and its catalogue with one translation of
    // `length` characters.
    void translate_demo(std::size_t length) {
        // Writes qd5_data_jp.bin into the folder, which the extract command below and the later
        // budget and try commands open.
        ASSERT_EQ(run({"make-demo", "."}).exit_status, 0);
        ASSERT_EQ(
            run({"extract", "qd5_data_jp.bin", "2049330660", "-o", "2049330660.luac"}).exit_status,
            0);
        ASSERT_EQ(run({"strings", "2049330660.luac", "-o", "demo.po"}).exit_status, 0);
        const Bytes text = read_file(folder.path() / "demo.po");
        po::PoCatalogue demo = po::read_po(std::string(text.begin(), text.end()));
        for (po::PoEntry& entry : demo.entries) {
            if (entry.id == "开始游戏") {
                // The translation is built from a character of 3 UTF-8 bytes, so `length` sets the
                // chunk's size exactly: the msgid has 12 bytes, so 4 characters change nothing, 10
                // add 18 bytes and 80 add 228.
                entry.translation.clear();
                for (std::size_t i = 0; i < length; ++i) {
                    entry.translation += "冒";
                }
            }
        }
        test_support::write_file(folder.path() / "demo.po",
                                 test_support::text_bytes(po::write_po(demo)));
        // The result's name has to start with the entry's name hash, because check-bodies learns
        // from it which entry the file belongs to. Stripping matters to the sizes that the budget
        // tests expect.
        ASSERT_EQ(
            run({"translate", "2049330660.luac", "demo.po", "--strip", "-o", "2049330660.zh.luac"})
                .exit_status,
            0);
    }

    // Constructed with the fixture object, so it exists before SetUp copies into it, and it is
    // removed with all its files when the test's fixture is destroyed.
    test_support::TempDir folder;
};

// Two of the five entries are filled in, so the report has to say 2 translated and 3 untranslated.
// The protected strings are counted apart from those five.
TEST_F(TranslatorsKit, ATranslatedChunkRunsInLuaWithTheTranslatedTexts) {
    translate_catalogue({{"Title", "标题"}, {"Hi, ", "你好，"}});
    const ProgramRun translated = run({"translate", "uses.luac", "uses.po", "-o", "out.luac"});
    ASSERT_EQ(translated.exit_status, 0) << translated.errors;
    EXPECT_EQ(translated.output,
              "translated 2 entries (2 string constants) into out.luac; skipped 0 fuzzy, left 3 "
              "untranslated and 0 code-like, kept 8 protected\n");
#ifdef _WIN32
    // What was checked above still counts on Windows: a failed expectation there makes the test
    // fail even though it goes on to skip.
    GTEST_SKIP() << "lua5.1 and msgfmt are host programs, not run under wine";
#else
    const ProgramRun checked =
        host("/usr/bin/msgfmt", {"--check-format", "--check-header", "-o", "/dev/null", "uses.po"});
    EXPECT_EQ(checked.exit_status, 0) << checked.errors;
    // The first line of the expected output is printed by the chunk's own code, the second by this
    // script. \"Menu\" stays English because its entry was left empty, and the greeting shows the
    // translated prefix joined to an argument at run time.
    const ProgramRun lua = host("/usr/bin/lua5.1", {"-e",
                                                    "local t = dofile('out.luac') "
                                                    "print(t.menu, greet('玩家'))"});
    ASSERT_EQ(lua.exit_status, 0) << lua.errors;
    EXPECT_EQ(lua.output, "标题\nMenu\t你好，玩家\n");
#endif
}

// The catalogue of `chunk` (in the folder) with (msgctxt, msgid, msgstr) filled in, as NAME.po.
void fill_catalogue(const ProgramRun& strings, const fs::path& po,
                    const std::vector<std::array<std::string, 3>>& translations) {
    // The caller passes the finished strings run, so the command has written the file before it is
    // read here. Only the run's status is looked at: a second call with the same run adds to the
    // translations already in the file.
    ASSERT_EQ(strings.exit_status, 0) << strings.errors;
    const Bytes text = read_file(po);
    po::PoCatalogue filled = po::read_po(std::string(text.begin(), text.end()));
    for (const auto& [context, id, translation] : translations) {
        for (po::PoEntry& entry : filled.entries) {
            // An entry without msgctxt is addressed by an empty context. Both context and msgid
            // have to match, unlike in translate_catalogue, because these tests give one text
            // different translations in different places.
            if (entry.context.value_or("") == context && entry.id == id) {
                entry.translation = translation;
            }
        }
    }
    test_support::write_file(po, test_support::text_bytes(po::write_po(filled)));
}

TEST_F(TranslatorsKit, TwoKeysOfOneConstantAreTranslatedEachTheirOwnWay) {
    // pl.config's read() sets cnfg.keysep and cnfg.list_delim from one constant ":".
    const auto corpus = test_support::lua_corpus();
    const auto config = std::ranges::find_if(corpus, [](const test_support::CorpusChunk& chunk) {
        return chunk.source.ends_with("/pl/config.lua");
    });
    // Has to stop the test here, since the iterator is dereferenced on the next line and a corpus
    // without that script would give the end iterator.
    ASSERT_NE(config, corpus.end());
    fs::copy_file(config->stripped, folder.path() / "config.luac");
    fill_catalogue(run({"strings", "config.luac", "-o", "config.po"}), folder.path() / "config.po",
                   {{"keysep", ":", "："}, {"list_delim", ":", "|"}});
    const ProgramRun translated = run({"translate", "config.luac", "config.po", "-o", "out.luac"});
    ASSERT_EQ(translated.exit_status, 0) << translated.errors;
    // Both uses shared one constant. One translation can take its place and the other needs a
    // constant of its own, hence 2 constants written, 1 of them added.
    EXPECT_TRUE(translated.output.starts_with("translated 2 entries (2 string constants, 1 added)"))
        << translated.output;

    // Past constant 255 an RK operand cannot name a constant of its own; LOADK's can.
    fs::copy_file("lua_fixtures/many_constants.s.luac", folder.path() / "many.luac");
    const ProgramRun strings = run({"strings", "many.luac", "-o", "many.po"});
    fill_catalogue(strings, folder.path() / "many.po", {{"a", "Same", "甲"}, {"b", "Same", "乙"}});
    // Constants are numbered from 0, so with 307 in the function a new one would get number 307,
    // out of reach of an operand that ends at 255. \"a\" and \"b\" ask for different translations,
    // and the chunk cannot hold both.
    const ProgramRun refused = run({"translate", "many.luac", "many.po", "-o", "many.zh.luac"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.errors.find("1 entries cannot have a translation of their own"),
              std::string::npos)
        << refused.errors;
    EXPECT_NE(refused.errors.find("(msgctxt \"b\", msgid \"Same\"): instruction 2 of main (the "
                                  "main chunk) names the text by an operand that reaches "
                                  "constants 0..255, and the function has 307 already"),
              std::string::npos)
        << refused.errors;
    // The refusal concerns a single entry, yet no output is left: a chunk is written whole or not
    // at all.
    EXPECT_FALSE(fs::exists(folder.path() / "many.zh.luac"));
    // This call works on the file as the first one left it, so \"a\" still has its translation and
    // \"b\" now gets the same one. They can share a constant again and none has to be added for
    // them. The two \"Late\" texts do differ, but LOADK loads them, and its wider operand reaches
    // past 255.
    fill_catalogue(strings, folder.path() / "many.po",
                   {{"b", "Same", "甲"}, {"late_a", "Late", "迟甲"}, {"late_b", "Late", "迟乙"}});
    const ProgramRun loaded = run({"translate", "many.luac", "many.po", "-o", "many.zh.luac"});
    ASSERT_EQ(loaded.exit_status, 0) << loaded.errors;
#ifdef _WIN32
    GTEST_SKIP() << "lua5.1 is a host program, not run under wine";
#else
    test_support::write_file(folder.path() / "smart.conf",
                             test_support::text_bytes("name:value\n"));
    // read() puts the separators into the table it is given, so the script keeps hold of `c` and
    // prints the fields afterwards. The second chunk prints equal texts for a and b and different
    // ones for late_a and late_b.
    const ProgramRun lua = host("/usr/bin/lua5.1", {"-e",
                                                    "local c = {smart = true} "
                                                    "dofile('out.luac').read('smart.conf', c) "
                                                    "print(c.keysep, c.list_delim) "
                                                    "local t = dofile('many.zh.luac') "
                                                    "print(t.a, t.b, t.late_a, t.late_b)"});
    ASSERT_EQ(lua.exit_status, 0) << lua.errors;
    EXPECT_EQ(lua.output, "：\t|\n甲\t甲\t迟甲\t迟乙\n");
#endif
}

TEST_F(TranslatorsKit, RefusedCataloguesNameTheirEntriesAndWriteNothing) {
    struct Case {
        const char* name;
        po::PoEntry entry;  // added to, or put in place of the same entry of, the catalogue
        const char* message;
    };
    // nullopt gives an entry with no msgctxt at all, which the messages expected below show as an
    // empty one.
    const auto entry = [](std::optional<std::string> context, std::string id,
                          std::string translation) {
        po::PoEntry made;
        made.context = std::move(context);
        made.id = std::move(id);
        made.translation = std::move(translation);
        return made;
    };
    // Each case is refused on other grounds: a text used as a table key, a text the script
    // compares with, and an entry whose context and msgid match nothing in the chunk.
    const std::vector<Case> cases = {
        {"a table key", entry(std::nullopt, "title", "标题"),
         "(msgctxt \"\", msgid \"title\"): table key"},
        {"a compared value", entry(std::nullopt, "debug", "调试"),
         "(msgctxt \"\", msgid \"debug\"): compared value"},
        {"another version of the script", entry("menu", "Main menu", "菜单"),
         "(msgctxt \"menu\", msgid \"Main menu\") names no string of the chunk"},
    };
    for (const Case& refused : cases) {
        // Makes the catalogue anew for every case, so the entry added in the previous round is
        // gone. The one good translation keeps the run from being refused for translating nothing,
        // which would hide the message under test.
        translate_catalogue({{"Title", "标题"}});
        po::PoCatalogue filled = catalogue();
        filled.entries.push_back(refused.entry);
        write_catalogue(filled);
        const ProgramRun run_result = run({"translate", "uses.luac", "uses.po", "-o", "out.luac"});
        EXPECT_EQ(run_result.exit_status, 1) << refused.name;
        EXPECT_NE(run_result.errors.find(refused.message), std::string::npos)
            << refused.name << ": " << run_result.errors;
        EXPECT_FALSE(fs::exists(folder.path() / "out.luac")) << refused.name;
    }
}

// The three catalogues are a file of no bytes, one with only a header, and an untouched template.
// All are expected to give the same count of 5, so the count is that of the chunk's translatable
// texts and not of the entries in the file.
TEST_F(TranslatorsKit, ACatalogueThatTranslatesNothingIsRefusedUnlessAllowed) {
    ASSERT_EQ(run({"strings", "uses.luac", "-o", "template.po"}).exit_status, 0);
    test_support::write_file(folder.path() / "empty.po", {});
    test_support::write_file(
        folder.path() / "header.po",
        test_support::text_bytes("msgid \"\"\nmsgstr \"Content-Type: text/plain; "
                                 "charset=UTF-8\\n\"\n"));
    for (const char* name : {"empty.po", "header.po", "template.po"}) {
        const ProgramRun refused = run({"translate", "uses.luac", name, "-o", "out.luac"});
        EXPECT_EQ(refused.exit_status, 1) << name;
        EXPECT_NE(refused.errors.find(std::string("translation refused: ") + name +
                                      " translates nothing (5 entries without a translation, 0 "
                                      "fuzzy)"),
                  std::string::npos)
            << refused.errors;
        EXPECT_FALSE(fs::exists(folder.path() / "out.luac")) << name;
        const ProgramRun allowed =
            run({"translate", "uses.luac", name, "--allow-untranslated", "-o", "out.luac"});
        EXPECT_EQ(allowed.exit_status, 0) << allowed.errors;
        // With nothing to put in, reading and writing the chunk has to give back the same bytes,
        // debug information included.
        EXPECT_EQ(read_file(folder.path() / "out.luac"), read_file(folder.path() / "uses.luac"));
        // The next round expects no out.luac after its refused run, so the one the allowed run
        // wrote has to go.
        fs::remove(folder.path() / "out.luac");
    }
}

TEST_F(TranslatorsKit, AChunkWithNothingToTranslateComesBackAsItIs) {
    // A file name alone (code-like, filled in as itself), or no entry at all.
    for (const char* name : {"code_only", "keys_only"}) {
        SCOPED_TRACE(name);
        const std::string chunk = std::string(name) + ".luac";
        fs::copy_file(fs::path("lua_fixtures") / chunk, folder.path() / chunk);
        ASSERT_EQ(run({"strings", chunk, "-o", "nothing.po"}).exit_status, 0);
        test_support::write_file(folder.path() / "empty.po", {});
        // Neither catalogue translates anything, yet no --allow-untranslated is given: a chunk
        // without translatable texts is accepted where uses.luac would be refused.
        for (const char* catalogue : {"nothing.po", "empty.po"}) {
            const ProgramRun done = run({"translate", chunk, catalogue, "-o", "out.luac"});
            ASSERT_EQ(done.exit_status, 0) << done.errors;
            EXPECT_TRUE(done.output.starts_with(chunk + " has nothing to translate ("))
                << done.output;
            EXPECT_NE(done.output.find("its strings are written as they are into out.luac"),
                      std::string::npos)
                << done.output;
            EXPECT_EQ(read_file(folder.path() / "out.luac"), read_file(folder.path() / chunk));
            fs::remove(folder.path() / "out.luac");
        }
    }
}

TEST_F(TranslatorsKit, ATranslatedIdentifierShapedTextIsPutInAndNamed) {
    fs::copy_file("lua_fixtures/identifiers.luac", folder.path() / "identifiers.luac");
    // The empty context picks the \"jeep\" entry that has no msgctxt. The text is counted as
    // code-like as long as it is left alone; once translated it is put in, and the report names it
    // so that a person can check it.
    fill_catalogue(run({"strings", "identifiers.luac", "-o", "identifiers.po"}),
                   folder.path() / "identifiers.po", {{"", "jeep", "吉普车"}});
    const ProgramRun translated =
        run({"translate", "identifiers.luac", "identifiers.po", "-o", "out.luac"});
    ASSERT_EQ(translated.exit_status, 0) << translated.errors;
    EXPECT_NE(translated.output.find("translated 1 entries (1 string constants) into out.luac; "
                                     "skipped 0 fuzzy, left 3 untranslated and 6 code-like"),
              std::string::npos)
        << translated.output;
    EXPECT_NE(translated.output.find("\n1 translations of texts shaped like identifiers were put "
                                     "in: check that the script shows them to players"),
              std::string::npos)
        << translated.output;
    EXPECT_NE(translated.output.find("(msgctxt \"\", msgid \"jeep\")\n"), std::string::npos)
        << translated.output;
}

TEST_F(TranslatorsKit, ACatalogueBackFromCsvIsPutInWithWhatItLost) {
#ifdef _WIN32
    GTEST_SKIP() << "translate-toolkit is a host program, not run under wine";
#else
    fs::copy_file("lua_fixtures/moved_v2.s.luac", folder.path() / "moved.luac");
    // The template is kept in a file of its own because csv2po needs it, under -t, to rebuild a
    // catalogue from the rows; moved.po is the one that gets filled in.
    ASSERT_EQ(run({"strings", "moved.luac", "-o", "moved.pot"}).exit_status, 0);
    // "Same" under intro and title, "Stone" waiting for its translator.
    fill_catalogue(run({"strings", "moved.luac", "-o", "moved.po"}), folder.path() / "moved.po",
                   {{"intro", "Same", "同"}, {"title", "Same", "同"}, {"", "Stone", "石"}});
    const Bytes text = read_file(folder.path() / "moved.po");
    po::PoCatalogue filled = po::read_po(std::string(text.begin(), text.end()));
    for (po::PoEntry& entry : filled.entries) {
        if (entry.id == "Stone") {
            // Marks a translation that is already there as unfinished. The CSV has no place for
            // the mark, so it is lost on the way back, which is what the last note of the report
            // warns about.
            entry.flags.emplace_back("fuzzy");
        }
    }
    test_support::write_file(folder.path() / "moved.po",
                             test_support::text_bytes(po::write_po(filled)));
    ASSERT_EQ(host("/usr/bin/po2csv", {"moved.po", "moved.csv"}).exit_status, 0);
    ASSERT_EQ(host("/usr/bin/csv2po", {"-t", "moved.pot", "moved.csv", "back.po"}).exit_status, 0);

    const ProgramRun translated = run({"translate", "moved.luac", "back.po", "-o", "out.luac"});
    ASSERT_EQ(translated.exit_status, 0) << translated.errors;
    EXPECT_NE(translated.output.find("\n1 entries are empty where another entry of their text is "
                                     "translated, as a catalogue comes back from CSV"),
              std::string::npos)
        << translated.output;
    // Starts at the comma so that the check holds whichever of the two contexts, intro or title,
    // came back empty.
    EXPECT_NE(translated.output.find(", msgid \"Same\")\n"), std::string::npos)
        << translated.output;
    EXPECT_NE(translated.output.find("\nback.po came back from CSV (its header says so), which "
                                     "keeps no fuzzy marks"),
              std::string::npos)
        << translated.output;
    // The catalogue before the round trip says neither.
    const ProgramRun direct = run({"translate", "moved.luac", "moved.po", "-o", "direct.luac"});
    ASSERT_EQ(direct.exit_status, 0) << direct.errors;
    // The first line break is also the last character, so the report is the single line of counts
    // with no notes after it.
    EXPECT_EQ(direct.output.find('\n'), direct.output.size() - 1) << direct.output;
#endif
}

TEST_F(TranslatorsKit, MessagesNameTheFileTypedAndTheRealCause) {
    // Leaves a valid uses.po in the folder, which the first case hands over in place of the chunk.
    translate_catalogue({{"Title", "标题"}});
    // Notepad's "Unicode": UTF-16 with a byte-order mark.
    Bytes utf16 = {0xFF, 0xFE};
    // The text is plain ASCII, so each character becomes its own byte followed by a zero, the low
    // byte first as the mark FF FE announces: 'm' is written as 6D 00.
    for (const char c : std::string("msgid \"\"\nmsgstr \"\"\n")) {
        utf16.push_back(static_cast<std::uint8_t>(c));
        utf16.push_back(0);
    }
    test_support::write_file(folder.path() / "unicode.po", utf16);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> said;  // each on standard error
        std::string not_said;
    };
    // Status 1 stands for input or files the command could not work with, 2 for a command line it
    // could not understand. The path missing/uses.po is looked for in two parts because the
    // separator between them differs by platform, and the name of a temporary file must not show
    // up in the message.
    const std::vector<Case> cases = {
        {{"translate", "uses.po", "uses.po", "-o", "out.luac"},
         1,
         {"bad chunk: uses.po: not a compiled Lua chunk"},
         ""},
        {{"translate", "uses.luac", "unicode.po", "-o", "out.luac"},
         1,
         {"bad PO catalogue: unicode.po: the file is UTF-16 text (what Notepad saves as "
          "\"Unicode\")"},
         ""},
        {{"strings", "uses.luac", "-o", "missing/uses.po"},
         1,
         {"I/O error: cannot create missing", "uses.po: "},
         ".tmp"},
        {{"translate", "uses.luac"},
         2,
         {"qd5_archive: usage error: PO is required", "Usage: qd5_archive translate",
          "--allow-untranslated"},
         ""},
    };
    for (const Case& test : cases) {
        const ProgramRun result = run(test.arguments);
        EXPECT_EQ(result.exit_status, test.status) << test.arguments[1];
        for (const std::string& part : test.said) {
            EXPECT_NE(result.errors.find(part), std::string::npos) << result.errors;
        }
        // Searching for an empty text succeeds at position 0, so without this condition every case
        // that forbids nothing would fail.
        if (!test.not_said.empty()) {
            EXPECT_EQ(result.errors.find(test.not_said), std::string::npos) << result.errors;
        }
        EXPECT_FALSE(fs::exists(folder.path() / "out.luac"));
    }
}

TEST_F(TranslatorsKit, AnOutputNamingAnInputIsRefusedAndTheInputKept) {
    translate_catalogue({{"Title", "标题"}});
    ASSERT_EQ(run({"make-demo", "."}).exit_status, 0);
    // Every command that takes both an input and -o is tried. \"./uses.luac\" spells the input's
    // name differently, so comparing the two arguments as text would not be enough to notice it.
    const std::vector<std::vector<std::string>> commands = {
        {"translate", "uses.luac", "uses.po", "-o", "uses.po"},
        {"translate", "uses.luac", "uses.po", "-o", "./uses.luac"},
        {"strings", "uses.luac", "-o", "uses.luac"},
        {"strings", "uses.luac", "--previous", "uses.po", "-o", "uses.po"},
        {"extract", "qd5_data_jp.bin", "2049330660", "-o", "qd5_data_jp.bin"},
        {"pack", "uses.luac", "-o", "uses.luac"},
    };
    // Taken after the catalogue and the demo archive are made and before the first refused
    // command, so that the comparisons at the end would show a file emptied or rewritten by any of
    // them.
    const Bytes chunk = read_file(folder.path() / "uses.luac");
    const Bytes po = read_file(folder.path() / "uses.po");
    const Bytes archive = read_file(folder.path() / "qd5_data_jp.bin");
    for (const auto& command : commands) {
        const ProgramRun refused = run(command);
        EXPECT_EQ(refused.exit_status, 1) << command[0];
        EXPECT_NE(refused.errors.find("is also an input; name another file with -o"),
                  std::string::npos)
            << refused.errors;
    }
    EXPECT_EQ(read_file(folder.path() / "uses.luac"), chunk);
    EXPECT_EQ(read_file(folder.path() / "uses.po"), po);
    EXPECT_EQ(read_file(folder.path() / "qd5_data_jp.bin"), archive);
}

TEST_F(TranslatorsKit, TranslateCountsWhatItSkipped) {
    translate_catalogue({{"Title", "标题"}, {"Menu", "菜单"}, {"Hi, ", "你好，"}});
    po::PoCatalogue filled = catalogue();
    for (po::PoEntry& entry : filled.entries) {
        if (entry.id == "Menu") {
            // \"Menu\" has a translation, but the mark keeps it out of the chunk. The five entries
            // then divide into 2 translated, 1 fuzzy and 2 untranslated.
            entry.flags.push_back("fuzzy");
        }
    }
    write_catalogue(filled);
    // With the chunk on standard output, the counts go to standard error.
    const ProgramRun translated = run({"translate", "uses.luac", "uses.po"});
    ASSERT_EQ(translated.exit_status, 0) << translated.errors;
    EXPECT_EQ(
        translated.errors,
        "translated 2 entries (2 string constants); skipped 1 fuzzy, left 2 untranslated and 0 "
        "code-like, kept 8 protected\n");
    // Standard output has to hold the chunk and nothing else; a line of the report in front of it
    // would keep it from being read as one.
    EXPECT_NO_THROW(lua::read_chunk(test_support::text_bytes(translated.output)));
}

TEST_F(TranslatorsKit, ACatalogueNamedByPositionIsCarriedOverOnce) {
    // As strings wrote catalogues before: msgctxt the constant's place.
    test_support::write_file(folder.path() / "old.po",
                             test_support::text_bytes("msgid \"\"\n"
                                                      "msgstr \"Content-Type: text/plain; "
                                                      "charset=UTF-8\\n\"\n\n"
                                                      "msgctxt \"main k1\"\nmsgid \"Title\"\n"
                                                      "msgstr \"标题\"\n\n"
                                                      "msgctxt \"main/0 k0\"\nmsgid \"Hi, \"\n"
                                                      "msgstr \"你好，\"\n\n"
                                                      "msgctxt \"main k3\"\nmsgid \"Gone\"\n"
                                                      "msgstr \"没了\"\n"));
    // The old contexts are positions and agree with none that strings writes now, so the two
    // translations can be carried over only by their text. The third entry's text is not in the
    // chunk at all.
    const ProgramRun carried =
        run({"strings", "uses.luac", "--previous", "old.po", "-o", "uses.po"});
    ASSERT_EQ(carried.exit_status, 0) << carried.errors;
    EXPECT_EQ(carried.output,
              "carried 2 translations over from old.po\n"
              "1 of its entries kept as obsolete (#~): their text is no longer in this chunk:\n"
              "  line 12 (msgctxt \"main k3\", msgid \"Gone\")\n");
    const ProgramRun translated = run({"translate", "uses.luac", "uses.po", "-o", "out.luac"});
    ASSERT_EQ(translated.exit_status, 0) << translated.errors;
    EXPECT_TRUE(translated.output.starts_with("translated 2 entries")) << translated.output;
}

TEST_F(TranslatorsKit, CompendiaFillWhatThePreviousCatalogueLeavesAndAreNeverObsolete) {
    // Puts a header in front of the given entries, so that each file declares its text to be
    // UTF-8.
    const auto write = [&](const char* name, const std::string& entries) {
        test_support::write_file(
            folder.path() / name,
            test_support::text_bytes(
                "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + entries));
    };
    write("old.po", "msgctxt \"title\"\nmsgid \"Title\"\nmsgstr \"标题\"\n");
    // One entry for each outcome: \"Menu\" is missing from the previous catalogue and gets filled,
    // \"Title\" is there already and must keep its old translation, and \"Elsewhere only\" is not
    // in the chunk and must leave no trace.
    write("a.po",
          "msgctxt \"menu\"\nmsgid \"Menu\"\nmsgstr \"菜单\"\n\n"
          "msgctxt \"title\"\nmsgid \"Title\"\nmsgstr \"题目\"\n\n"
          "msgid \"Elsewhere only\"\nmsgstr \"别处\"\n");
    // Lacks the trailing space of the chunk's \"Hi, \", so it is only a similar text: it is
    // offered as fuzzy and not filled in.
    write("b.po", "msgid \"Hi,\"\nmsgstr \"你好\"\n");
    const ProgramRun carried = run({"strings", "uses.luac", "--previous", "old.po", "--compendium",
                                    "a.po", "--compendium", "b.po", "-o", "uses.po"});
    ASSERT_EQ(carried.exit_status, 0) << carried.errors;
    EXPECT_EQ(carried.output,
              "filled 1 entries from the compendia and offered 1 a translation of a similar text "
              "as fuzzy (#| msgid its text)\n"
              "carried 1 translations over from old.po\n");
    const po::PoCatalogue merged = catalogue();
    EXPECT_TRUE(std::ranges::none_of(merged.entries, [](const po::PoEntry& entry) {
        return entry.obsolete || entry.id == "Elsewhere only" || entry.translation == "题目";
    }));
    const ProgramRun translated = run({"translate", "uses.luac", "uses.po", "-o", "out.luac"});
    ASSERT_EQ(translated.exit_status, 0) << translated.errors;
    // The two are \"Title\" from the previous catalogue and \"Menu\" from the compendium. The
    // fuzzy offer for the greeting is skipped until a translator accepts it.
    EXPECT_TRUE(translated.output.starts_with("translated 2 entries")) << translated.output;
    EXPECT_NE(translated.output.find("skipped 1 fuzzy"), std::string::npos) << translated.output;
}

TEST_F(TranslatorsKit, SizeTFourChangesOnlyTheWidth) {
    translate_catalogue({});
    ASSERT_EQ(run({"translate", "uses.luac", "uses.po", "--allow-untranslated", "--size-t", "4",
                   "-o", "narrow.luac"})
                  .exit_status,
              0);
    const lua::Chunk original = lua::read_chunk(read_file(folder.path() / "uses.luac"));
    const lua::Chunk narrow = lua::read_chunk(read_file(folder.path() / "narrow.luac"));
    EXPECT_EQ(original.header.size_t_size, 8);
    EXPECT_EQ(narrow.header.size_t_size, 4);
    // Setting the width back in the parsed copy leaves it as the only permitted difference: the
    // comparison with the original covers everything else the chunk holds.
    lua::Chunk widened = narrow;
    widened.header.size_t_size = 8;
    EXPECT_EQ(widened, original);
    // The catalogue is still untranslated and would be refused with status 1. Status 2 shows that
    // the width itself is rejected, as a usage error.
    EXPECT_EQ(run({"translate", "uses.luac", "uses.po", "--size-t", "6"}).exit_status, 2);
}

TEST_F(TranslatorsKit, CheckBodiesOnTheDemoBeforeAndAfterInstalling) {
    ASSERT_EQ(run({"make-demo", "."}).exit_status, 0);
    const ProgramRun before = run({"check-bodies", "qd5_data_jp.bin"});
    EXPECT_EQ(before.exit_status, 0) << before.output << before.errors;
    EXPECT_NE(before.output.find("4 of 4 bodies fit"), std::string::npos) << before.output;
    EXPECT_NE(before.output.find("original from the archive"), std::string::npos);

    // The installer gets a single line break as its whole standard input and finds the demo
    // archive in its working directory.
    const ProgramRun installed = test_support::run_program(
        test_support::program_in_working_directory("qd5_zh_patch"), folder.path(), "\n");
    ASSERT_EQ(installed.exit_status, 0) << installed.output;
    const ProgramRun after = run({"check-bodies", "qd5_data_jp.bin"});
    EXPECT_EQ(after.exit_status, 0) << after.output << after.errors;
    EXPECT_NE(after.output.find("original from the slot backup"), std::string::npos)
        << after.output;
    // The entry holds the stripped body now, but the slot and its original are the same.
    std::string as_before = after.output;
    // The search text has 11 characters and the text put in does not contain it, so each pass
    // removes one occurrence and the loop ends. After that the two reports have to agree in full,
    // sizes included.
    for (std::size_t at; (at = as_before.find("slot backup")) != std::string::npos;) {
        as_before.replace(at, 11, "archive");
    }
    EXPECT_EQ(as_before, before.output);
}

TEST_F(TranslatorsKit, AFullyTranslatedDemoCatalogueCountsAsAllDone) {
    ASSERT_EQ(run({"make-demo", "."}).exit_status, 0);
    ASSERT_EQ(run({"strings", "qd5_data_jp.bin", "2049330660", "-o", "demo.po"}).exit_status, 0);
    const Bytes text = read_file(folder.path() / "demo.po");
    po::PoCatalogue demo = po::read_po(std::string(text.begin(), text.end()));
    for (po::PoEntry& entry : demo.entries) {
        // The header's msgstr holds the catalogue's own fields, among them the charset, and a
        // character in front of it would damage the first one.
        if (!entry.is_header()) {
            // Keeping the whole msgid behind the added character preserves its format directives
            // and any final line break, which msgfmt compares under --check.
            entry.translation = "译" + entry.id;
        }
    }
    test_support::write_file(folder.path() / "demo.po",
                             test_support::text_bytes(po::write_po(demo)));
#ifdef _WIN32
    GTEST_SKIP() << "msgfmt is a host program, not run under wine";
#else
    const ProgramRun statistics =
        host("/usr/bin/msgfmt", {"--check", "--statistics", "-o", "/dev/null", "demo.po"});
    EXPECT_EQ(statistics.exit_status, 0);
    // msgfmt writes its statistics to standard error and does not count the header, hence one less
    // than the entries. It names fuzzy and untranslated messages only where there are some, so the
    // exact line also rules those out.
    EXPECT_EQ(statistics.errors,
              std::to_string(demo.entries.size() - 1) + " translated messages.\n");
#endif
}

TEST_F(TranslatorsKit, BudgetListsTheTranslationsThatGrewMost) {
    // Ten characters are 30 bytes against the original 12, which gives the +18 in the list. The
    // body grows from 1673 to 1691 bytes, and 1829 - 1691 leaves 138.
    translate_demo(10);
    const ProgramRun budget =
        run({"budget", "qd5_data_jp.bin", "2049330660", "2049330660.zh.luac"});
    EXPECT_EQ(budget.exit_status, 0);
    EXPECT_EQ(budget.output,
              "2049330660.zh.luac: header matches, body 1691 bytes, 138 under its 1829-byte slot "
              "(original from the archive)\n"
              "the translations that grew the chunk most:\n"
              "  +18 bytes: \"开始游戏\" (12 bytes) -> \"冒冒冒冒冒冒冒冒冒冒\" (30 bytes), 1 "
              "place\n");
}

TEST_F(TranslatorsKit, StripLeavesWhatLuacSLeaves) {
    fs::copy_file("lua_fixtures/catalogue.luac", folder.path() / "catalogue.luac");
    ASSERT_EQ(run({"strings", "catalogue.luac", "-o", "catalogue.po"}).exit_status, 0);
    const ProgramRun stripped = run({"translate", "catalogue.luac", "catalogue.po",
                                     "--allow-untranslated", "--strip", "-o", "out.luac"});
    ASSERT_EQ(stripped.exit_status, 0) << stripped.errors;
    // Compares byte for byte with the fixture's stripped twin, so --strip has to remove neither
    // more nor less than that file lacks.
    EXPECT_EQ(read_file(folder.path() / "out.luac"), read_file("lua_fixtures/catalogue.s.luac"));
}

TEST_F(TranslatorsKit, TryWritesTheChunkIntoACopyAsInstalled) {
    // Four characters take 12 bytes, as many as the original text. Nothing has grown, so the exact
    // output expected from budget ends after its first line, without a list.
    translate_demo(4);
    const Bytes archive = read_file(folder.path() / "qd5_data_jp.bin");
    const ProgramRun budget =
        run({"budget", "qd5_data_jp.bin", "2049330660", "2049330660.zh.luac"});
    EXPECT_EQ(budget.exit_status, 0);
    EXPECT_EQ(budget.output,
              "2049330660.zh.luac: header matches, body 1673 bytes, 156 under its 1829-byte slot "
              "(original from the archive)\n");
    const ProgramRun checked = run({"check-bodies", "qd5_data_jp.bin", "2049330660.zh.luac"});
    EXPECT_EQ(checked.exit_status, 0);
    EXPECT_NE(checked.output.find("1 of 1 bodies fit"), std::string::npos) << checked.output;

    const ProgramRun tried =
        run({"try", "qd5_data_jp.bin", "2049330660", "2049330660.zh.luac", "-o", "copy.bin"});
    ASSERT_EQ(tried.exit_status, 0) << tried.errors;
    // try writes its result to the file named by -o only; the archive it read has to keep its
    // bytes.
    EXPECT_EQ(read_file(folder.path() / "qd5_data_jp.bin"), archive);
    ASSERT_EQ(run({"extract", "copy.bin", "2049330660", "-o", "tried.luac"}).exit_status, 0);
    EXPECT_EQ(read_file(folder.path() / "tried.luac"),
              read_file(folder.path() / "2049330660.zh.luac"));
    // The other entries are the archive's own.
    for (const char* other : {"365555210", "2123255825", "1353760567"}) {
        // Extracting without -o sends the content to standard output, so the two runs can be
        // compared directly without further files.
        EXPECT_EQ(run({"extract", "copy.bin", other}).output,
                  run({"extract", "qd5_data_jp.bin", other}).output)
            << other;
    }
}

TEST_F(TranslatorsKit, AChunkOverItsSlotIsShownAndNotTried) {
    // 80 characters are 240 bytes, 228 more than the original: 1673 + 228 = 1901, which is 72 over
    // the slot. The body would reach the slot's 1829 bytes at 56 characters.
    translate_demo(80);
    const ProgramRun budget =
        run({"budget", "qd5_data_jp.bin", "2049330660", "2049330660.zh.luac"});
    EXPECT_EQ(budget.exit_status, 1);
    EXPECT_NE(budget.output.find("header matches, body 1901 bytes, 72 over its 1829-byte slot"),
              std::string::npos)
        << budget.output;
    // budget still reports the sizes of a body that is too long, but try has to stop before it
    // creates the copy.
    const ProgramRun tried =
        run({"try", "qd5_data_jp.bin", "2049330660", "2049330660.zh.luac", "-o", "copy.bin"});
    EXPECT_EQ(tried.exit_status, 1);
    EXPECT_NE(tried.errors.find("does not fit entry 2049330660's slot; nothing written"),
              std::string::npos)
        << tried.errors;
    EXPECT_FALSE(fs::exists(folder.path() / "copy.bin"));
    // A chunk file whose name does not say its entry.
    fs::copy_file(folder.path() / "2049330660.zh.luac", folder.path() / "zh.luac");
    // The file has the same bytes as the one above under another name, so the error can only come
    // from the name.
    const ProgramRun unnamed = run({"check-bodies", "qd5_data_jp.bin", "zh.luac"});
    EXPECT_EQ(unnamed.exit_status, 1);
    EXPECT_NE(unnamed.errors.find("the name does not start with the entry's name hash"),
              std::string::npos);
}

TEST_F(TranslatorsKit, StringsOfAnArchiveEntryAreThoseOfItsContent) {
    ASSERT_EQ(run({"make-demo", "."}).exit_status, 0);
    ASSERT_EQ(run({"extract", "qd5_data_jp.bin", "2049330660", "-o", "entry.luac"}).exit_status, 0);
    const ProgramRun from_archive = run({"strings", "qd5_data_jp.bin", "2049330660"});
    const ProgramRun from_file = run({"strings", "entry.luac"});
    ASSERT_EQ(from_archive.exit_status, 0) << from_archive.errors;
    // Past the header entry, which names the input.
    const auto entries = [](const std::string& po) { return po.substr(po.find("\n\n")); };
    EXPECT_EQ(entries(from_archive.output), entries(from_file.output));
    EXPECT_NE(from_archive.output.find("msgid \"开始游戏\""), std::string::npos);
    // No entry of the demo has this hash, so the command has to fail and not write an empty
    // catalogue with status 0.
    EXPECT_EQ(run({"strings", "qd5_data_jp.bin", "12345"}).exit_status, 1);
}

}  // namespace
}  // namespace qd5
