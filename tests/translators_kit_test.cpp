// The built qd5_archive's translators' commands, run in a folder of their own: a catalogue out,
// translations in, the result loaded by lua5.1; refusals; the payload bodies checked on the demo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "lua_chunk/chunk.h"
#include "lua_chunk/po.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::read_file;

class TranslatorsKit : public testing::Test {
  protected:
    void SetUp() override { fs::copy_file("lua_fixtures/uses.luac", folder.path() / "uses.luac"); }

    ProgramRun run(const std::vector<std::string>& arguments) const {
        return test_support::run_program(test_support::program_in_working_directory("qd5_archive"),
                                         folder.path(), "", arguments);
    }

    // Runs a host program; only where the tests run natively.
    ProgramRun host(const char* program, const std::vector<std::string>& arguments) const {
        return test_support::run_program(program, folder.path(), "", arguments);
    }

    lua::PoCatalogue catalogue() const {
        const Bytes text = read_file(folder.path() / "uses.po");
        return lua::read_po(std::string(text.begin(), text.end()));
    }

    void write_catalogue(const lua::PoCatalogue& catalogue) const {
        test_support::write_file(folder.path() / "uses.po",
                                 synthetic::text_bytes(lua::write_po(catalogue)));
    }

    // The catalogue of uses.luac with `translations` (msgid, msgstr) filled in.
    void translate_catalogue(const std::vector<std::pair<std::string, std::string>>& translations) {
        ASSERT_EQ(run({"strings", "uses.luac", "-o", "uses.po"}).exit_status, 0);
        lua::PoCatalogue filled = catalogue();
        for (const auto& [id, translation] : translations) {
            for (lua::PoEntry& entry : filled.entries) {
                if (entry.id == id) {
                    entry.translation = translation;
                }
            }
        }
        write_catalogue(filled);
    }

    test_support::TempDir folder;
};

TEST_F(TranslatorsKit, ATranslatedChunkRunsInLuaWithTheTranslatedTexts) {
    translate_catalogue({{"Title", "标题"}, {"Hi, ", "你好，"}});
    const ProgramRun translated = run({"translate", "uses.luac", "uses.po", "-o", "out.luac"});
    ASSERT_EQ(translated.exit_status, 0) << translated.errors;
    EXPECT_EQ(translated.output, "translated 2 string constants into out.luac\n");
#ifdef _WIN32
    GTEST_SKIP() << "lua5.1 and msgfmt are host programs, not run under wine";
#else
    const ProgramRun checked =
        host("/usr/bin/msgfmt", {"--check-format", "--check-header", "-o", "/dev/null", "uses.po"});
    EXPECT_EQ(checked.exit_status, 0) << checked.errors;
    const ProgramRun lua = host("/usr/bin/lua5.1", {"-e",
                                                    "local t = dofile('out.luac') "
                                                    "print(t.menu, greet('玩家'))"});
    ASSERT_EQ(lua.exit_status, 0) << lua.errors;
    EXPECT_EQ(lua.output, "标题\nMenu\t你好，玩家\n");
#endif
}

TEST_F(TranslatorsKit, RefusedCataloguesNameTheirEntriesAndWriteNothing) {
    struct Case {
        const char* name;
        std::pair<std::string, std::string> translation;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a table key",
         {"title", "标题"},
         "(msgctxt \"main k0\") translates \"title\", uses: table key"},
        {"a compared value", {"debug", "调试"}, "(msgctxt \"main k9\") translates \"debug\""},
    };
    for (const Case& refused : cases) {
        translate_catalogue({refused.translation});
        const ProgramRun run_result = run({"translate", "uses.luac", "uses.po", "-o", "out.luac"});
        EXPECT_EQ(run_result.exit_status, 1) << refused.name;
        EXPECT_NE(run_result.errors.find(refused.message), std::string::npos)
            << refused.name << ": " << run_result.errors;
        EXPECT_FALSE(fs::exists(folder.path() / "out.luac")) << refused.name;
    }

    // A catalogue of another version of the script: a string changed since.
    translate_catalogue({{"Title", "标题"}});
    lua::PoCatalogue older = catalogue();
    for (lua::PoEntry& entry : older.entries) {
        if (entry.id == "Menu") {
            entry.id = "Main menu";
        }
    }
    write_catalogue(older);
    const ProgramRun run_result = run({"translate", "uses.luac", "uses.po", "-o", "out.luac"});
    EXPECT_EQ(run_result.exit_status, 1);
    EXPECT_NE(run_result.errors.find("(msgctxt \"main k4\"): its msgid is not the chunk's string"),
              std::string::npos)
        << run_result.errors;
    EXPECT_NE(run_result.errors.find("another version of the script"), std::string::npos);
}

TEST_F(TranslatorsKit, SizeTFourChangesOnlyTheWidth) {
    translate_catalogue({});
    ASSERT_EQ(run({"translate", "uses.luac", "uses.po", "--size-t", "4", "-o", "narrow.luac"})
                  .exit_status,
              0);
    const lua::Chunk original = lua::read_chunk(read_file(folder.path() / "uses.luac"));
    const lua::Chunk narrow = lua::read_chunk(read_file(folder.path() / "narrow.luac"));
    EXPECT_EQ(original.header.size_t_size, 8);
    EXPECT_EQ(narrow.header.size_t_size, 4);
    lua::Chunk widened = narrow;
    widened.header.size_t_size = 8;
    EXPECT_EQ(widened, original);
    EXPECT_EQ(run({"translate", "uses.luac", "uses.po", "--size-t", "6"}).exit_status, 2);
}

TEST_F(TranslatorsKit, CheckBodiesOnTheDemoBeforeAndAfterInstalling) {
    ASSERT_EQ(run({"make-demo", "."}).exit_status, 0);
    const ProgramRun before = run({"check-bodies", "qd5_data_jp.bin"});
    EXPECT_EQ(before.exit_status, 0) << before.output << before.errors;
    EXPECT_NE(before.output.find("4 of 4 bodies fit"), std::string::npos) << before.output;
    EXPECT_NE(before.output.find("original from the archive"), std::string::npos);

    const ProgramRun installed = test_support::run_program(
        test_support::program_in_working_directory("qd5_zh_patch"), folder.path(), "\n");
    ASSERT_EQ(installed.exit_status, 0) << installed.output;
    const ProgramRun after = run({"check-bodies", "qd5_data_jp.bin"});
    EXPECT_EQ(after.exit_status, 0) << after.output << after.errors;
    EXPECT_NE(after.output.find("original from the slot backup"), std::string::npos)
        << after.output;
    // The entry holds the stripped body now, but the slot and its original are the same.
    std::string as_before = after.output;
    for (std::size_t at; (at = as_before.find("slot backup")) != std::string::npos;) {
        as_before.replace(at, 11, "archive");
    }
    EXPECT_EQ(as_before, before.output);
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
    EXPECT_EQ(run({"strings", "qd5_data_jp.bin", "12345"}).exit_status, 1);
}

}  // namespace
}  // namespace qd5
