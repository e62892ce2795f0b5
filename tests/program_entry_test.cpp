// Both built player's programs at their process entry: an output nobody reads any more stops
// neither the work nor the run's end, --help and --version touch nothing, and any other argument
// changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "patch/game_files.h"
#include "tests/support/restorable_archive.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Every file of a game folder, by name: the archive, the backups, and anything else left there.
using Files = std::map<std::string, Bytes>;

Files files_in(const fs::path& folder) {
    Files files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = read_file(entry.path());
    }
    return files;
}

void put_files(const fs::path& folder, const Files& files) {
    for (const auto& [name, bytes] : files) {
        write_file(folder / name, bytes);
    }
}

std::string line(std::string_view text) {
    return std::string(text) + "\n";
}

// ---- The programs and the folders they run in ---------------------------------------------------

struct Program {
    std::string_view name;
    std::string_view title;
};

const Program installer{"qd5_zh_patch", "《雾港谜城》手柄模式汉化补丁安装程序"};
const Program restorer{"qd5_zh_restore", "《雾港谜城》手柄模式汉化补丁还原程序"};

fs::path path_of(const Program& program) {
    return test_support::program_in_working_directory(program.name);
}

struct PlainRun {
    std::string output;
    Files files;  // what was left in the folder
};

// `program` run on `start` with nothing to disturb it, Enter pressed at the end.
PlainRun plain_run(const Program& program, const Files& start,
                   const std::vector<std::string>& arguments = {}) {
    const TempDir folder;
    put_files(folder.path(), start);
    const ProgramRun run =
        test_support::run_program(path_of(program), folder.path(), "\n", arguments);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    return {run.output, files_in(folder.path())};
}

Files after_plain_run(const Program& program, const Files& start) {
    return plain_run(program, start).files;
}

Files original_folder() {
    return {{std::string(archive_name),
             synthetic::build_archive(test_support::restorable_recipe()).bytes}};
}

// The original archive installed into, with the backups the installation left.
const Files& installed_folder() {
    static const Files installed = after_plain_run(installer, original_folder());
    return installed;
}

class ProgramEntry : public testing::Test {
  protected:
    void SetUp() override {
        for (const Program& program : {installer, restorer}) {
            ASSERT_TRUE(fs::is_regular_file(path_of(program)))
                << "no program at " << path_of(program).string()
                << "; the tests run in the folder the programs are built into";
        }
    }
};

// ---- An output whose reader has gone ------------------------------------------------------------

// The reader takes one line and goes while the program still has its work and its report ahead,
// so each try meets the lost reader somewhere else; enough tries to hit the writes during the work.
constexpr int tries = 20;

// Runs `program` on `start` `tries` times with its output closed after the first line: each
// run must end as it would have, leaving exactly what an undisturbed run leaves.
void expect_undisturbed_by_a_lost_reader(const Program& program, const Files& start) {
    const Files expected = after_plain_run(program, start);
    ASSERT_NE(expected, start) << "the undisturbed run did no work to disturb";
    int exact = 0;
    std::vector<int> statuses;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const TempDir folder;
        put_files(folder.path(), start);
        const ProgramRun run = test_support::run_program_with_output_closed_after_first_line(
            path_of(program), folder.path(), "\n");
        EXPECT_EQ(run.output.substr(0, 61), line(std::string(60, '='))) << "not the banner's rule";
        EXPECT_EQ(run.errors, "");
        statuses.push_back(run.exit_status);
        exact += run.exit_status == 0 && files_in(folder.path()) == expected ? 1 : 0;
    }
    EXPECT_EQ(exact, tries) << program.name << ": " << exact << " of " << tries
                            << " runs left the folder exact; exit statuses: "
                            << testing::PrintToString(statuses);
}

TEST_F(ProgramEntry, InstallerCompletesWhenItsOutputIsNoLongerRead) {
    expect_undisturbed_by_a_lost_reader(installer, original_folder());
}

TEST_F(ProgramEntry, RestoreCompletesWhenItsOutputIsNoLongerRead) {
    const Files restored = after_plain_run(restorer, installed_folder());
    ASSERT_EQ(restored.at(std::string(archive_name)),
              original_folder().at(std::string(archive_name)));
    expect_undisturbed_by_a_lost_reader(restorer, installed_folder());
}

// ---- --help and --version -----------------------------------------------------------------------

std::string version_text(const Program& program) {
    return line(std::string(program.title) + " 版本 " + QD5_PROJECT_VERSION);
}

std::string help_text(const Program& program) {
    const std::string what =
        &program == &installer
            ? "[提示] 本程序为游戏数据文件 qd5_data_jp.bin "
              "安装手柄模式的简体中文汉化，并在它旁边备份被替换的原始内容，之后可用还原程序恢复原"
              "版。"
            : "[提示] 本程序用汉化补丁安装程序在游戏数据文件 qd5_data_jp.bin "
              "旁生成的备份文件，把它恢复为安装汉化补丁之前的原样。";
    return version_text(program) + line(what) +
           line(
               "[提示] 用法：将本程序复制到游戏根目录（包含 qd5.exe、qd5_data_jp.bin "
               "的文件夹）下，双击运行，或在命令行中不带参数运行。") +
           line(
               "[提示] 选项：--help（或 -h、/?）显示本说明，--version "
               "显示版本，两者都不读取也不修改任何文件。除此之外不接受任何选项，带其他参数运行与"
               "不带参数相同。");
}

struct Question {
    const Program* program;
    std::vector<std::string> arguments;
    bool help;  // else the version
};

// Each program in the folder it would change most: the installer on the original, the restore
// program on an installation. Neither may touch it, nor wait for Enter.
TEST_F(ProgramEntry, HelpAndVersionAreAnsweredWithNothingTouched) {
    const std::vector<Question> questions = {
        {&installer, {"--help"}, true},
        {&installer, {"-h"}, true},
        {&installer, {"/?"}, true},
        {&installer, {"--version"}, false},
        {&installer, {"readme.txt", "--help"}, true},
        {&installer, {"--version", "--help"}, false},
        {&restorer, {"--help"}, true},
        {&restorer, {"-h"}, true},
        {&restorer, {"--version"}, false},
    };
    for (const Question& question : questions) {
        const Program& program = *question.program;
        SCOPED_TRACE(std::string(program.name) + " " + testing::PrintToString(question.arguments));
        const Files start = &program == &installer ? original_folder() : installed_folder();
        const TempDir folder;
        put_files(folder.path(), start);
        const ProgramRun run =
            test_support::run_program(path_of(program), folder.path(), "\n", question.arguments);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.output, question.help ? help_text(program) : version_text(program));
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(files_in(folder.path()), start);
    }
}

// Only those few are questions: anything else, and a near miss, runs the program as before.
TEST_F(ProgramEntry, OtherArgumentsRunTheProgramAsWithout) {
    for (const Program* program : {&installer, &restorer}) {
        const Files start = program == &installer ? original_folder() : installed_folder();
        const PlainRun expected = plain_run(*program, start);
        ASSERT_NE(expected.files, start);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"--force"}, {"-help"}, {"--version=2"}}) {
            SCOPED_TRACE(std::string(program->name) + " " + testing::PrintToString(arguments));
            const PlainRun run = plain_run(*program, start, arguments);
            EXPECT_EQ(run.output, expected.output);
            EXPECT_EQ(run.files, expected.files);
        }
    }
}

}  // namespace
}  // namespace qd5
