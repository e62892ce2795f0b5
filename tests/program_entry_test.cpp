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
#include "player/messages.h"
#include "tests/support/player_text.h"
#include "tests/support/restorable_archive.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::TempDir;
using test_support::text_of;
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

// ---- The programs and the folders they run in ---------------------------------------------------

struct Program {
    std::string_view name;
    PlayerProgram which;
    void (*print_banner)();
};

const Program installer{"qd5_zh_patch", PlayerProgram::installer, messages::print_installer_banner};
const Program restorer{"qd5_zh_restore", PlayerProgram::restorer, messages::print_restorer_banner};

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
    const std::string banner = text_of(program.print_banner);
    const std::string banner_line = banner.substr(0, banner.find('\n') + 1);
    int exact = 0;
    std::vector<int> statuses;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const TempDir folder;
        put_files(folder.path(), start);
        const ProgramRun run = test_support::run_program_with_output_closed_after_first_line(
            path_of(program), folder.path(), "\n");
        EXPECT_TRUE(run.output.starts_with(banner_line)) << run.output;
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
        EXPECT_EQ(run.output, text_of([&] {
                      if (question.help) {
                          messages::print_help(program.which);
                      } else {
                          messages::print_version(program.which);
                      }
                  }));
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
