// The built qd5_archive, run in a folder of its own: what it reports about synthetic archives is
// checked against what the builder says it laid out, and verify against real installations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "tests/support/file_conditions.h"
#include "tests/support/player_text.h"
#include "tests/support/releases.h"
#include "tests/support/run_program.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using synthetic::ArchiveRecipe;
using synthetic::build_archive;
using synthetic::BuiltArchive;
using synthetic::FileRecipe;
using test_support::pattern_bytes;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::text_bytes;
using test_support::write_file;

constexpr int failure_status = 1;
constexpr int usage_status = 2;

std::string as_text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The output's lines with every run of spaces made one and the ends trimmed, so the checks
// hold the values, not the column widths.
std::vector<std::string> plain_lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        std::string joined;
        while (words >> word) {
            joined += (joined.empty() ? "" : " ") + word;
        }
        lines.push_back(joined);
    }
    return lines;
}

class ArchiveTool : public testing::Test {
  protected:
    void SetUp() override {
        for (const fs::path& program : {tool(), installer()}) {
            ASSERT_TRUE(fs::is_regular_file(program))
                << "no program at " << program.string()
                << "; the tests run in the folder the programs are built into";
        }
    }

    static fs::path tool() { return test_support::program_in_working_directory("qd5_archive"); }
    static fs::path installer() {
        return test_support::program_in_working_directory("qd5_zh_patch");
    }

    ProgramRun run(const std::vector<std::string>& arguments) const {
        return test_support::run_program(tool(), folder.path(), "", arguments);
    }

    ProgramRun install() const {
        return test_support::run_program(installer(), folder.path(), "\n");
    }

    fs::path in_folder(std::string_view name) const {
        return folder.path() / fs::path(std::u8string(name.begin(), name.end()));
    }

    test_support::TempDir folder;
};

void expect_success(const ProgramRun& run) {
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
}

// Whether an installer's `run` says it wrote every row.
bool installed_whole(const ProgramRun& run) {
    return test_support::says(run, test_support::installed());
}

// ---- list, extract and info against the builder's record ---------------------------------------

FileRecipe entry(std::uint32_t hash, std::uint32_t key, Bytes content, std::uint32_t index,
                 std::uint32_t flags) {
    FileRecipe file;
    file.name_hash = hash;
    file.key = key;
    file.content = std::move(content);
    file.index = index;
    file.flags = flags;
    return file;
}

// Extremes of every field, an empty entry, a slot roomier than its content, a hash that appears
// twice, and content full of the bytes a text stream would translate.
ArchiveRecipe varied_recipe() {
    ArchiveRecipe recipe;
    recipe.dirs = {{0xD0000001, 3, 0, {}}};
    recipe.files = {
        entry(7, 0x01020304, pattern_bytes(300, 1), 3, 0x10),
        entry(0xFFFFFFFF, 0xFFFFFFFF, pattern_bytes(5000, 2), 0xFFFFFFFF, 0xFFFFFFFF),
        entry(42, 0, {}, 1, 2),
        entry(1234, 5, text_bytes("line\r\nnext\n\x1a\0end\r"sv), 0, 0),
        entry(7, 99, pattern_bytes(64, 3), 4, 0),
    };
    recipe.files[1].slot_size = 6000;
    recipe.filler = 0x5A;
    recipe.gap = pattern_bytes(20, 4);
    recipe.tail = text_bytes("tail");
    return recipe;
}

// What extract must give: the slot's plain bytes for the record's size.
Bytes expected_content(const ArchiveRecipe& recipe, const BuiltArchive& built, std::size_t i) {
    Bytes content = recipe.files[i].content;
    content.resize(static_cast<std::size_t>(built.files[i].record_size), 0);
    return content;
}

TEST_F(ArchiveTool, ListShowsEveryRecordAsTheBuilderLaidItOut) {
    const ArchiveRecipe recipe = varied_recipe();
    const BuiltArchive built = build_archive(recipe);
    write_file(in_folder("a.bin"), built.bytes);

    std::vector<std::string> rows = {"name_hash offset size key index flags"};
    std::string json = "[\n";
    for (std::size_t i = 0; i < recipe.files.size(); ++i) {
        const FileRecipe& file = recipe.files[i];
        const std::uint64_t values[] = {
            file.name_hash, built.files[i].offset, built.files[i].record_size, file.key, file.index,
            file.flags};
        const char* names[] = {"name_hash", "offset", "size", "key", "index", "flags"};
        std::string row;
        json += "  {";
        for (std::size_t field = 0; field < 6; ++field) {
            row += field == 0 ? "" : " ";
            row += std::to_string(values[field]);
            json += field == 0 ? "\"" : ", \"";
            json += names[field];
            json += "\": " + std::to_string(values[field]);
        }
        rows.push_back(row);
        json += i + 1 < recipe.files.size() ? "},\n" : "}\n";
    }
    json += "]\n";

    const ProgramRun table = run({"list", "a.bin"});
    expect_success(table);
    EXPECT_EQ(plain_lines(table.output), rows);

    const ProgramRun as_json = run({"list", "--json", "a.bin"});
    expect_success(as_json);
    EXPECT_EQ(as_json.output, json);
}

TEST_F(ArchiveTool, ListOfAnArchiveWithoutEntriesIsEmpty) {
    write_file(in_folder("a.bin"), build_archive(ArchiveRecipe{}).bytes);
    const ProgramRun table = run({"list", "a.bin"});
    expect_success(table);
    EXPECT_EQ(plain_lines(table.output),
              std::vector<std::string>{"name_hash offset size key index flags"});
    const ProgramRun as_json = run({"list", "a.bin", "--json"});
    expect_success(as_json);
    EXPECT_EQ(as_json.output, "[\n]\n");
}

// Non-ASCII names with spaces, on the command line and on disk: under wine too.
TEST_F(ArchiveTool, ExtractGivesTheLastRecordOfEachHashUnscrambled) {
    const ArchiveRecipe recipe = varied_recipe();
    const BuiltArchive built = build_archive(recipe);
    const std::string archive = "存档 1.bin";
    write_file(in_folder(archive), built.bytes);

    std::map<std::uint32_t, Bytes> last_of_hash;
    for (std::size_t i = 0; i < recipe.files.size(); ++i) {
        last_of_hash[recipe.files[i].name_hash] = expected_content(recipe, built, i);
    }
    for (const auto& [hash, content] : last_of_hash) {
        SCOPED_TRACE("hash " + std::to_string(hash));
        const ProgramRun to_file =
            run({"extract", archive, std::to_string(hash), "-o", "内容.bin"});
        expect_success(to_file);
        EXPECT_EQ(to_file.output, "");
        EXPECT_EQ(read_file(in_folder("内容.bin")), content);

        const ProgramRun to_output = run({"extract", archive, std::to_string(hash)});
        expect_success(to_output);
        EXPECT_EQ(to_output.output, as_text(content));
    }
}

TEST_F(ArchiveTool, InfoGivesHeaderCountsAndRegions) {
    const ArchiveRecipe recipe = varied_recipe();
    const BuiltArchive built = build_archive(recipe);
    write_file(in_folder("a.bin"), built.bytes);
    const ProgramRun info = run({"info", "a.bin"});
    expect_success(info);

    const auto range = [](std::uint64_t start, std::uint64_t end) {
        return "[" + std::to_string(start) + ", " + std::to_string(end) + ") " +
               std::to_string(end - start) + " bytes";
    };
    const std::uint64_t records_end = built.region_start + built.layout.records_end;
    const std::uint64_t size = built.bytes.size();
    const std::vector<std::string> expected = {
        "archive a.bin",
        "file size " + std::to_string(size) + " bytes",
        "dir_names_pos " + std::to_string(built.dir_names_pos),
        "file_names_pos " + std::to_string(built.file_names_pos),
        "data_pos " + std::to_string(built.data_pos),
        "data_pos_copy " + std::to_string(built.data_pos_copy),
        "directories 1, names block 20 bytes",
        "files 5, names block 36 bytes",
        "header " + range(0, 32),
        "gap " + range(32, built.region_start),
        "index region " + range(built.region_start, built.region_end),
        "records " + range(built.region_start, records_end),
        "tail " + range(records_end, built.region_end),
        "data region " + range(built.region_end, size),
    };
    EXPECT_EQ(plain_lines(info.output), expected);
}

// ---- What fails ------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    Bytes archive;
    std::vector<std::string> arguments;
    std::string_view error;  // part of what standard error must say
};

TEST_F(ArchiveTool, FailuresSayWhatWentWrongAndExitWithOne) {
    const BuiltArchive built = build_archive(varied_recipe());
    Bytes cut_short = built.bytes;
    cut_short.resize(cut_short.size() - 1);  // the last slot (hash 7, 64 bytes) loses a byte
    ArchiveRecipe foreign = varied_recipe();
    foreign.signature = "nib.";

    const FailureCase cases[] = {
        {"unknown hash", built.bytes, {"extract", "a.bin", "8"}, "no entry with name hash 8"},
        {"slot past the end", cut_short, {"extract", "a.bin", "7"}, "holds only 63 of them"},
        {"not an archive", build_archive(foreign).bytes, {"info", "a.bin"}, "not a qd5 archive"},
        {"no such file", built.bytes, {"list", "b.bin"}, "b.bin"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(in_folder("a.bin"), c.archive);
        const ProgramRun failed = run(c.arguments);
        EXPECT_EQ(failed.exit_status, failure_status);
        EXPECT_EQ(failed.output, "");
        EXPECT_NE(failed.errors.find(c.error), std::string::npos) << failed.errors;
    }
}

// A header that puts the data region at 3 GiB, in a sparse file that large: info shows the
// header and refuses the front part at once, as every command that reads the index does.
TEST_F(ArchiveTool, FrontPartAboveTheLimitIsRefusedAtOnce) {
    constexpr std::uint64_t claimed = std::uint64_t{3} << 30;
    ArchiveRecipe recipe = varied_recipe();
    recipe.data_pos_field = claimed;
    test_support::write_sparse_file(in_folder("a.bin"), build_archive(recipe).bytes, claimed + 1);

    for (const char* command : {"info", "list"}) {
        SCOPED_TRACE(command);
        const auto started = std::chrono::steady_clock::now();
        const ProgramRun refused = run({command, "a.bin"});
        // Reading and unscrambling 3 GiB takes minutes; a refusal takes a program start.
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 30);
        EXPECT_EQ(refused.exit_status, failure_status);
        EXPECT_NE(refused.errors.find("limit of 268435456 bytes (256 MiB)"), std::string::npos)
            << refused.errors;
        const bool shows_header = refused.output.find("3221225472") != std::string::npos;
        EXPECT_EQ(shows_header, std::string_view(command) == "info") << refused.output;
    }
}

TEST_F(ArchiveTool, BadArgumentsGiveAUsageError) {
    write_file(in_folder("a.bin"), build_archive(varied_recipe()).bytes);
    const std::vector<std::string> cases[] = {
        {},
        {"unpack", "a.bin"},
        {"list"},
        {"list", "a.bin", "b.bin"},
        {"list", "--yaml", "a.bin"},
        {"extract", "a.bin"},
        {"extract", "a.bin", "seven"},
        {"extract", "a.bin", "4294967296"},
        {"extract", "a.bin", "-7"},
        {"extract", "a.bin", "7", "-o"},
        {"pack"},
        {"verify"},
        {"make-demo"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string shown;
        for (const std::string& argument : arguments) {
            shown += " " + argument;
        }
        SCOPED_TRACE("qd5_archive" + shown);
        const ProgramRun bad = run(arguments);
        EXPECT_EQ(bad.exit_status, usage_status);
        EXPECT_EQ(bad.output, "");
        EXPECT_NE(bad.errors, "");
    }
}

TEST_F(ArchiveTool, HelpNamesEverySubcommand) {
    const ProgramRun help = run({"--help"});
    expect_success(help);
    for (const char* command : {"info", "list", "extract", "pack", "verify", "make-demo"}) {
        EXPECT_NE(help.output.find(std::string("  ") + command + " "), std::string::npos)
            << command;
    }
}

// ---- pack --------------------------------------------------------------------------------------

// The sample bodies were packed by the translators' earlier script: the same chunk must give the
// same body, to a file and to standard output, with no line break after it.
TEST_F(ArchiveTool, PackGivesEachSampleBodyBackByteForByte) {
    for (const Payload& row : PAYLOADS) {
        SCOPED_TRACE("hash " + std::to_string(row.name_hash));
        write_file(in_folder("chunk.luac"), decode_payload(row.body));

        const ProgramRun to_file = run({"pack", "chunk.luac", "-o", "body.b64"});
        expect_success(to_file);
        EXPECT_EQ(as_text(read_file(in_folder("body.b64"))), row.body);

        const ProgramRun to_output = run({"pack", "chunk.luac"});
        expect_success(to_output);
        EXPECT_EQ(to_output.output, row.body);
    }
}

// Larger than the deflater's 64 KiB pieces, with the bytes a text stream would translate.
TEST_F(ArchiveTool, PackOutputInflatesToTheInput) {
    Bytes chunk = text_bytes("\x1bLuaQ\r\n\x1a\n");
    const Bytes noise = pattern_bytes(200'000, 5);
    chunk.insert(chunk.end(), noise.begin(), noise.end());
    chunk.insert(chunk.end(), 100'000, 0x0A);
    write_file(in_folder("big.luac"), chunk);

    const ProgramRun packed = run({"pack", "big.luac"});
    expect_success(packed);
    EXPECT_EQ(packed.output.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(inflate_zlib(decode_base64(packed.output)), chunk);
}

TEST_F(ArchiveTool, PackRefusesWhatIsNotACompiledLua51Chunk) {
    const std::string_view cases[] = {
        "return { title = \"x\" }\n", "", "\x1bLua",
        "\x1bLuaR\x00\x01\x04\x08"sv,  // Lua 5.2's header
    };
    for (const std::string_view chunk : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(chunk)));
        write_file(in_folder("chunk"), text_bytes(chunk));
        const ProgramRun refused = run({"pack", "chunk", "-o", "body.b64"});
        EXPECT_EQ(refused.exit_status, failure_status);
        EXPECT_NE(refused.errors.find("not a compiled Lua 5.1 chunk"), std::string::npos)
            << refused.errors;
        EXPECT_FALSE(fs::exists(in_folder("body.b64")));
    }
}

// ---- verify ------------------------------------------------------------------------------------

const std::string describing = "backups: describe this archive (restore gives back its original)";
const std::string no_backups =
    "backups: do not describe this archive (missing): no file qd5_data_jp.bin.head_bak";

// One line per row of the table, in its order, the judgement on the backups, then the count.
std::vector<std::string> verify_lines(const std::vector<std::string>& states,
                                      const std::string& backups) {
    std::vector<std::string> lines;
    std::size_t installed = 0;
    for (std::size_t i = 0; i < PAYLOADS.size(); ++i) {
        lines.push_back(std::to_string(PAYLOADS[i].name_hash) + " " + states[i]);
        installed += states[i] == "installed" ? 1 : 0;
    }
    lines.push_back(backups);
    lines.push_back(std::to_string(installed) + " of 4 payloads installed");
    return lines;
}

// Every row's entry among others, slots roomier than the payloads; `left_out` has no entry.
ArchiveRecipe payload_recipe(std::size_t left_out = PAYLOADS.size()) {
    ArchiveRecipe recipe;
    recipe.files.push_back(entry(1001, 0xABCDEF01, pattern_bytes(500, 6), 0, 0));
    for (std::size_t i = 0; i < PAYLOADS.size(); ++i) {
        if (i == left_out) {
            continue;
        }
        const std::size_t size = decode_payload(PAYLOADS[i].body).size() + 100 * (i + 1);
        const auto key = static_cast<std::uint32_t>(0x9E3779B9u * (i + 1));
        recipe.files.push_back(entry(PAYLOADS[i].name_hash, key, pattern_bytes(size, key),
                                     static_cast<std::uint32_t>(i + 1), 0));
    }
    recipe.files.push_back(entry(1002, 0x12345678, pattern_bytes(300, 7), 9, 0));
    return recipe;
}

class Verify : public ArchiveTool {
  protected:
    // By the qd5_archive of release `release`.
    void expect_verify(const std::vector<std::string>& states, const std::string& backups,
                       int release = 1) const {
        const bool all_installed = std::ranges::all_of(
            states, [](const std::string& state) { return state == "installed"; });
        const ProgramRun verified =
            test_support::run_program(test_support::archive_tool_of_release(release), folder.path(),
                                      "", {"verify", "qd5_data_jp.bin"});
        EXPECT_EQ(verified.exit_status, all_installed ? 0 : failure_status);
        EXPECT_EQ(verified.errors, "");
        EXPECT_EQ(plain_lines(verified.output), verify_lines(states, backups));
    }

    void flip_stored_byte(std::uint64_t position) const {
        Bytes bytes = read_file(archive());
        bytes.at(static_cast<std::size_t>(position)) ^= 0x01;
        write_file(archive(), bytes);
    }

    fs::path archive() const { return in_folder("qd5_data_jp.bin"); }
};

TEST_F(Verify, FollowsAnArchiveThroughInstallationAndBack) {
    const ArchiveRecipe recipe = payload_recipe();
    const BuiltArchive original = build_archive(recipe);
    write_file(archive(), original.bytes);
    const std::vector<std::string> others(4, "other");
    expect_verify(others, no_backups);

    ASSERT_EQ(install().exit_status, 0);
    expect_verify(std::vector<std::string>(4, "installed"), describing);

    // An installed payload with one byte changed is neither the payload nor the original.
    const std::uint64_t row_0_slot = original.files[1].content_pos;
    flip_stored_byte(row_0_slot + 10);
    expect_verify(
        {"other", "installed", "installed", "installed"},
        "backups: do not describe this archive (archive differs): the archive's byte at " +
            std::to_string(row_0_slot + 10) +
            " is neither the backed-up original nor what an installation writes");

    // The archive as it was, beside the backups the installation left.
    write_file(archive(), original.bytes);
    expect_verify(std::vector<std::string>(4, "original"), describing);

    // The last byte of row 3's slot: the backup holds the whole slot, not just the payload's part.
    const std::uint64_t row_3_slot_end =
        original.files[4].content_pos + original.files[4].record_size;
    flip_stored_byte(row_3_slot_end - 1);
    expect_verify(
        {"original", "original", "original", "other"},
        "backups: do not describe this archive (archive differs): the archive's byte at " +
            std::to_string(row_3_slot_end - 1) +
            " is neither the backed-up original nor what an installation writes");
}

// One test of "installed" for every program: a slot holding the content whole, whatever size the
// index records. Here the front part is the original again, as a run cut off before it rewrote
// the index leaves it.
TEST_F(Verify, AContentWholeInItsSlotIsInstalledBeforeTheIndexSaysSo) {
    const BuiltArchive original = build_archive(payload_recipe());
    write_file(archive(), original.bytes);
    ASSERT_EQ(install().exit_status, 0);
    Bytes cut_off = read_file(archive());
    std::copy_n(original.bytes.begin(), original.data_pos, cut_off.begin());
    write_file(archive(), cut_off);
    expect_verify(std::vector<std::string>(4, "installed"), describing);
}

// Another release's installation: its contents are the ones the backups recorded.
TEST_F(Verify, TellsAnotherReleasesContentsFromThisOnes) {
    write_file(archive(), build_archive(payload_recipe()).bytes);
    const ProgramRun run =
        test_support::run_program(test_support::release2_installer_program(), folder.path(), "\n");
    ASSERT_TRUE(installed_whole(run)) << run.output;
    expect_verify({"recorded release", "recorded release", "installed", "installed"}, describing);
}

// Without backups, a release's tool still names each slot's content by the release history it
// carries: the release that first carried it, if it knows that release.
TEST_F(Verify, NamesTheEarlierReleaseOfEachContentWithoutBackups) {
    struct Case {
        int installed_by;
        int verified_by;
        std::vector<std::string> states;
    };
    const Case cases[] = {
        {1, 3, std::vector<std::string>(4, "earlier release 1")},
        // The second release carried the last two bodies unchanged.
        {2,
         3,
         {"earlier release 2", "earlier release 2", "earlier release 1", "earlier release 1"}},
        {3, 3, std::vector<std::string>(4, "installed")},
        {1, 2, {"earlier release 1", "earlier release 1", "installed", "installed"}},
        // No release knows a later one.
        {3, 2, std::vector<std::string>(4, "other")},
        {3, 1, std::vector<std::string>(4, "other")},
        {2, 1, {"other", "other", "installed", "installed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("installed by release " + std::to_string(c.installed_by) +
                     ", verified by release " + std::to_string(c.verified_by));
        write_file(archive(), build_archive(payload_recipe()).bytes);
        const ProgramRun installed = test_support::run_program(
            test_support::installer_of_release(c.installed_by), folder.path(), "\n");
        ASSERT_TRUE(installed_whole(installed)) << installed.output;
        fs::remove(in_folder("qd5_data_jp.bin.head_bak"));
        fs::remove(in_folder("qd5_data_jp.bin.slots_bak"));
        expect_verify(c.states, no_backups, c.verified_by);
    }
}

TEST_F(Verify, ReportsARowWithoutEntryAsMissing) {
    write_file(archive(), build_archive(payload_recipe(2)).bytes);
    ASSERT_EQ(install().exit_status, 0);
    expect_verify({"installed", "installed", "missing", "installed"}, describing);
}

// The README's demo: the archive make-demo lays out takes the installation whole.
TEST_F(Verify, TheDemoArchiveTakesTheInstallation) {
    const ProgramRun made = run({"make-demo", "."});
    expect_success(made);
    EXPECT_TRUE(made.output.starts_with("wrote ")) << made.output;

    const ProgramRun listed = run({"list", "qd5_data_jp.bin"});
    expect_success(listed);
    EXPECT_EQ(plain_lines(listed.output).size(), 1u + 404u);

    expect_verify(std::vector<std::string>(4, "other"), no_backups);
    ASSERT_EQ(install().exit_status, 0);
    expect_verify(std::vector<std::string>(4, "installed"), describing);
}

}  // namespace
}  // namespace qd5
