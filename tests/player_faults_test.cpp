// What a player's machine can do to the installer: no room or no right to write the backups, the
// archive held open by the running game or by another run of ours, a read-only archive; and to
// the restore program: a disk that does not keep what it was given. Each ends
// with the exception report carrying advice the player can act on, and the archive as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive/header.h"
#include "archive_tool/archive_builder.h"
#include "os/file.h"
#include "patch/game_files.h"
#include "player/messages.h"
#include "player/remedy.h"
#include "tests/support/backup_names.h"
#include "tests/support/fault_runs.h"
#include "tests/support/file_conditions.h"
#include "tests/support/player_text.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::installed;
using test_support::ProgramRun;
using test_support::says;
using test_support::text_of;
using test_support::TracedOperation;

const std::string archive_name(qd5::archive_name);
const std::string stale_backup_name = test_support::backup_names().front;

// The advice for a failure concerning `file`, named as the programs name it: by its bare name in
// the game folder they run in.
std::string advice(Remedy remedy, const std::string& file = archive_name) {
    return messages::advice_for(remedy, file);
}

class PlayerFaults : public testing::Test {
  protected:
    void SetUp() override { reset_folder(); }

    // The archive as built, and nothing else.
    void reset_folder() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(temp.path())) {
            fs::remove_all(entry.path());
        }
        test_support::write_file(archive(), original.bytes);
    }

    fs::path archive() const { return temp.path() / archive_name; }

    std::map<std::string, Bytes> folder_files() const {
        std::map<std::string, Bytes> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(temp.path())) {
            files[entry.path().filename().string()] = test_support::read_file(entry.path());
        }
        return files;
    }

    void put_folder_files(const std::map<std::string, Bytes>& files) const {
        for (const auto& [name, bytes] : files) {
            test_support::write_file(temp.path() / name, bytes);
        }
    }

    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(temp.path())) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    ProgramRun run_installer() const {
        return test_support::run_program(test_support::installer_program(), temp.path(), "\n");
    }

    // The installer's run ended in the report of an unexpected error with `expected` advice.
    void expect_advice(const ProgramRun& run, const std::string& expected) const {
        EXPECT_EQ(run.exit_status, 0);
        const auto report = test_support::exception_report(run);
        ASSERT_TRUE(report) << run.output;
        EXPECT_EQ(report->activity, messages::installing);
        EXPECT_EQ(report->advice, expected);
        EXPECT_EQ(test_support::read_file(archive()), original.bytes) << "the archive changed";
    }

    const synthetic::BuiltArchive original = test_support::representative_archive();
    test_support::TempDir temp;
};

// A fault the plan brings about, and the advice the player must be given for it.
struct InjectedFault {
    const char* kind;  // as the fault plan names it
    std::string advice;
};

// A folder that refuses a new name is not a read-only file: the advice names the folder (the
// file's full path tells which), or the file that exists.
std::string access_denied_advice_for(const TracedOperation& operation, const fs::path& folder) {
    return operation.operation == "write"
               ? advice(Remedy::get_permission, operation.file)
               : messages::advice_for(Remedy::get_folder_permission, folder / operation.file);
}

// Every create and write of a backup, failed as a full disk and as a folder without write
// permission would fail it; the seam does what root or a roomy disk would not let us do.
TEST_F(PlayerFaults, BackupThatCannotBeWrittenStopsBeforeTheArchiveIsTouched) {
    const ProgramRun counted = test_support::run_with_fault_plan(temp.path(), "count");

    int backup_operations = 0;
    for (const TracedOperation& operation : test_support::traced_operations(counted)) {
        if ((operation.operation != "create" && operation.operation != "write") ||
            operation.file == archive_name) {
            continue;
        }
        ++backup_operations;
        // The advice names the backup, not the game's data file, which is not touched yet.
        for (const InjectedFault& fault :
             {InjectedFault{"disk_full", advice(Remedy::free_disk_space, operation.file)},
              InjectedFault{"access_denied", access_denied_advice_for(operation, temp.path())},
              InjectedFault{"in_use", advice(Remedy::close_the_holder, operation.file)}}) {
            SCOPED_TRACE(std::string(fault.kind) + " at operation " +
                         std::to_string(operation.number) + " (" + operation.operation + " " +
                         operation.file + ")");
            reset_folder();
            const ProgramRun run = test_support::run_with_fault_plan(
                temp.path(), "fail:" + std::to_string(operation.number) + ":" + fault.kind);
            expect_advice(run, fault.advice);
            for (const TracedOperation& reached : test_support::traced_operations(run)) {
                EXPECT_FALSE(reached.operation == "write" && reached.file == archive_name)
                    << "the archive was written at operation " << reached.number;
            }
        }
    }
    // The front part's backup at least: its create and its write.
    EXPECT_GE(backup_operations, 2);
}

// Backups that do not describe the archive (here a lone one, left from an older game) are moved
// aside before a fresh pair is taken. A folder that refuses the new name is named as the folder,
// as after a game update that reset its permissions; a backup held by another program is named
// as the file to free. Nothing is written then.
TEST_F(PlayerFaults, BackupThatCannotBeMovedAsideIsNamed) {
    const fs::path stale = temp.path() / stale_backup_name;
    const Bytes older = test_support::text_bytes("a backup of an older game version");
    test_support::write_file(stale, older);
    const ProgramRun counted = test_support::run_with_fault_plan(temp.path(), "count");

    int renames = 0;
    for (const TracedOperation& operation : test_support::traced_operations(counted)) {
        if (operation.operation != "rename" || operation.file != stale_backup_name) {
            continue;
        }
        ++renames;
        for (const InjectedFault& fault :
             {InjectedFault{"access_denied", access_denied_advice_for(operation, temp.path())},
              InjectedFault{"in_use", advice(Remedy::close_the_holder, operation.file)}}) {
            SCOPED_TRACE(std::string(fault.kind) + " at operation " +
                         std::to_string(operation.number) + " (rename " + operation.file + ")");
            reset_folder();
            test_support::write_file(stale, older);
            const ProgramRun run = test_support::run_with_fault_plan(
                temp.path(), "fail:" + std::to_string(operation.number) + ":" + fault.kind);
            expect_advice(run, fault.advice);
            EXPECT_EQ(test_support::read_file(stale), older);
        }
    }
    EXPECT_EQ(renames, 1);

#ifdef _WIN32
    // The same held for real, as an antivirus holds a file it scans.
    reset_folder();
    test_support::write_file(stale, older);
    {
        const test_support::FileHolder antivirus(stale);
        expect_advice(run_installer(), advice(Remedy::close_the_holder, stale_backup_name));
    }
    EXPECT_EQ(test_support::read_file(stale), older);
#endif
}

// The number of the first `operation` on `file` after operation `after` in the run's trace; 0
// when there is none.
std::uint64_t first_after(const ProgramRun& run, std::uint64_t after, std::string_view operation,
                          std::string_view file) {
    for (const TracedOperation& traced : test_support::traced_operations(run)) {
        if (traced.number > after && traced.operation == operation && traced.file == file) {
            return traced.number;
        }
    }
    return 0;
}

// A pair of backups of an older game version, which an installation moves aside.
class PlayerFaultsWithOlderPair : public PlayerFaults {
  protected:
    void SetUp() override {
        reset_folder();
        test_support::write_file(temp.path() / front_name, test_support::text_bytes("older front"));
        test_support::write_file(temp.path() / slots_name, test_support::text_bytes("older slots"));
        as_found = backup_files();
    }

    // The folder's files but the archive, which expect_advice checks.
    std::map<std::string, Bytes> backup_files() const {
        std::map<std::string, Bytes> files = folder_files();
        files.erase(archive_name);
        return files;
    }

    const std::string front_name = test_support::backup_names().front;
    const std::string slots_name = test_support::backup_names().slots;
    std::map<std::string, Bytes> as_found;
};

// The fresh front part's backup cannot be written, and then the first step of the cleanup fails
// as well: the other steps are taken all the same, so the folder is left as it was found.
TEST_F(PlayerFaultsWithOlderPair, ACleanupStepThatFailsStopsNoneOfTheOthers) {
    const std::uint64_t write = first_after(test_support::run_with_fault_plan(temp.path(), "count"),
                                            0, "write", front_name + ".tmp");
    ASSERT_NE(write, 0u);
    SetUp();
    const std::string failing = "fail:" + std::to_string(write) + ":disk_full";
    const std::uint64_t first_step = first_after(
        test_support::run_with_fault_plan(temp.path(), failing), write, "remove", front_name);
    ASSERT_NE(first_step, 0u);
    SetUp();
    const ProgramRun run = test_support::run_with_fault_plan(
        temp.path(),
        "fail:" + std::to_string(write) + "," + std::to_string(first_step) + ":disk_full");
    expect_advice(run, advice(Remedy::free_disk_space, front_name + ".tmp"));
    EXPECT_EQ(backup_files(), as_found);
}

// The slot backup cannot be moved aside, and the front part moved before it cannot be moved back:
// the player hears of the file that stopped the run, and the front part stays whole under its
// kept name.
TEST_F(PlayerFaultsWithOlderPair, AMoveAsideThatFailsReportsItsOwnFailure) {
    const std::uint64_t move = first_after(test_support::run_with_fault_plan(temp.path(), "count"),
                                           0, "rename", slots_name);
    ASSERT_NE(move, 0u);
    SetUp();
    const std::uint64_t move_back = first_after(
        test_support::run_with_fault_plan(temp.path(), "fail:" + std::to_string(move) + ":in_use"),
        move, "rename", test_support::backup_names(1).front);
    ASSERT_NE(move_back, 0u);
    SetUp();
    const ProgramRun run = test_support::run_with_fault_plan(
        temp.path(), "fail:" + std::to_string(move) + "," + std::to_string(move_back) + ":in_use");
    expect_advice(run, advice(Remedy::close_the_holder, slots_name));
    std::map<std::string, Bytes> expected = as_found;
    expected[test_support::backup_names(1).front] = expected.at(front_name);
    expected.erase(front_name);
    EXPECT_EQ(backup_files(), expected);
}

TEST_F(PlayerFaults, ArchiveHeldOpenByTheGameIsReported) {
#ifdef _WIN32
    const test_support::FileHolder game(archive());
    expect_advice(run_installer(), advice(Remedy::close_the_holder));
    EXPECT_EQ(names(), std::set<std::string>{archive_name});
#else
    GTEST_SKIP() << "POSIX has no mandatory locks: a file held open by another program can be "
                    "written all the same";
#endif
}

// A second run of ours (the installer or the restore program) while one holds the archive: a
// sharing mode keeps it out on Windows, where the game's hold looks the same; an advisory lock
// on POSIX, which only our programs take, so the advice names the other run.
TEST_F(PlayerFaults, ArchiveHeldByAnotherRunOfOursIsReported) {
#ifdef _WIN32
    const std::string held = advice(Remedy::close_the_holder);
#else
    const std::string held = advice(Remedy::wait_for_our_other_run);
#endif
    {
        const File first_run = File::open_existing(archive());
        expect_advice(run_installer(), held);
        EXPECT_EQ(names(), std::set<std::string>{archive_name});
    }
    // The restore program, on an installed archive it has to write.
    ASSERT_EQ(run_installer().exit_status, 0);
    const std::map<std::string, Bytes> installed = folder_files();
    const File first_run = File::open_existing(archive());
    const ProgramRun run =
        test_support::run_program(test_support::restore_program(), temp.path(), "\n");
    const auto report = test_support::exception_report(run);
    ASSERT_TRUE(report) << run.output;
    EXPECT_EQ(report->activity, messages::restoring);
    EXPECT_EQ(report->advice, held);
    EXPECT_EQ(folder_files(), installed);
}

// A disk that reports a write as done but keeps other bytes: the restore reads back what it wrote,
// so it reports the failure instead of success. A later restore writes nothing and claims no
// success either.
TEST_F(PlayerFaults, RestoreOnADiskThatDoesNotKeepItsWritesIsNeverASuccess) {
    ASSERT_EQ(run_installer().exit_status, 0);
    const std::map<std::string, Bytes> installed = folder_files();
    const ProgramRun counted = test_support::run_with_fault_plan(
        test_support::restore_with_faults_program(), temp.path(), "count");

    int archive_writes = 0;
    for (const TracedOperation& operation : test_support::traced_operations(counted)) {
        if (operation.operation != "write" || operation.file != archive_name) {
            continue;
        }
        ++archive_writes;
        SCOPED_TRACE("write at operation " + std::to_string(operation.number));
        put_folder_files(installed);
        const ProgramRun run = test_support::run_with_fault_plan(
            test_support::restore_with_faults_program(), temp.path(),
            "corrupt:" + std::to_string(operation.number));
        const auto report = test_support::exception_report(run);
        ASSERT_TRUE(report) << run.output;
        EXPECT_EQ(report->activity, messages::restoring);
        EXPECT_EQ(report->advice, advice(Remedy::check_the_disk));
        EXPECT_FALSE(says(run, text_of(messages::print_restored))) << run.output;

        // Every write lands, one with a byte changed: the original with one byte wrong, which
        // holds nothing of the patch and is not the original either, or which cannot be read as
        // an archive at all, as the byte falls.
        const Bytes left = test_support::read_file(archive());
        const ProgramRun again =
            test_support::run_program(test_support::restore_program(), temp.path(), "\n");
        // A foreign byte: the line names no position or entry.
        const BackupProblem foreign{.fault = BackupFault::archive_differs};
        const bool refused = says(again, text_of([&] { messages::print_cannot_tell(foreign); })) ||
                             says(again, text_of(messages::print_archive_damaged));
        EXPECT_TRUE(refused) << again.output;
        EXPECT_FALSE(says(again, text_of(messages::print_nothing_to_restore))) << again.output;
        EXPECT_FALSE(says(again, text_of(messages::print_restored))) << again.output;
        EXPECT_EQ(test_support::read_file(archive()), left);
    }
    // Each of the four slots, the header, then the index behind it.
    EXPECT_EQ(archive_writes, 6);
}

TEST_F(PlayerFaults, ReadOnlyArchiveIsReported) {
    ProgramRun run;
    if (test_support::make_read_only(archive())) {
        run = run_installer();
    } else {
        // Root opens a read-only file for writing all the same; the seam refuses it instead.
        run = test_support::run_with_fault_plan(temp.path(), "fail:1:access_denied");
        const auto operations = test_support::traced_operations(run);
        ASSERT_FALSE(operations.empty());
        EXPECT_EQ(operations.front().operation + " " + operations.front().file,
                  "open " + archive_name);
    }
    fs::permissions(archive(), fs::perms::owner_write, fs::perm_options::add);
    expect_advice(run, advice(Remedy::get_permission));
    EXPECT_EQ(names(), std::set<std::string>{archive_name});
}

// Where the player may not write the archive (a protected folder without administrator rights), a
// run that finds nothing to write does its work all the same; one that has to write says why it
// cannot, having written nothing.
TEST_F(PlayerFaults, OnlyARunThatWritesNeedsTheRightToWrite) {
    struct Case {
        const char* name;
        int runs_before;  // 0: the archive as built; 1: installed; 2: installed, then restored
        bool restore;     // which program runs without the right to write
        // What it says, having written nothing; nullopt: it reports that it may not write.
        std::optional<std::string> says;
    };
    const std::vector<Case> cases = {
        {"installed, installer", 1, false, installed(0)},
        {"restored, restore", 2, true, text_of(messages::print_nothing_to_restore)},
        // This build's restore program knows its own release only.
        {"never installed, restore", 0, true,
         text_of([] { messages::print_nothing_to_restore_without_backups(1); })},
        {"installed, restore", 1, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_folder();
        if (c.runs_before >= 1) {
            const ProgramRun installing = run_installer();
            ASSERT_TRUE(says(installing, installed())) << installing.output;
        }
        if (c.runs_before >= 2) {
            const ProgramRun restoring =
                test_support::run_program(test_support::restore_program(), temp.path(), "\n");
            ASSERT_TRUE(says(restoring, text_of(messages::print_restored))) << restoring.output;
        }
        const std::map<std::string, Bytes> before = folder_files();

        const ProgramRun run = test_support::run_with_fault_plan(
            c.restore ? test_support::restore_with_faults_program()
                      : test_support::installer_with_faults_program(),
            temp.path(), "fail:1:access_denied");
        const auto operations = test_support::traced_operations(run);
        ASSERT_FALSE(operations.empty());
        EXPECT_EQ(operations.front().operation + " " + operations.front().file,
                  "open " + archive_name);
        const auto report = test_support::exception_report(run);
        if (c.says) {
            EXPECT_TRUE(says(run, *c.says)) << run.output;
            EXPECT_FALSE(report) << run.output;
        } else {
            ASSERT_TRUE(report) << run.output;
            EXPECT_EQ(report->activity, messages::restoring);
            EXPECT_EQ(report->advice, advice(Remedy::get_permission));
        }
        EXPECT_EQ(folder_files(), before);
    }
}

// The judgement takes an installed header over slots that hold the original for a foreign change,
// so the programs keep a power cut from leaving one: the installer's slots reach the disk before
// its header is written, the restore's original header before the index behind it.
TEST_F(PlayerFaults, AHeaderIsFlushedApartFromTheWritesItsJudgementOrders) {
    // The archive's own writes and flushes, in order, as "write <position>" or "flush".
    const auto archive_steps = [&](const std::filesystem::path& program) {
        std::vector<std::string> steps;
        const ProgramRun run = test_support::run_with_fault_plan(program, temp.path(), "count");
        for (const TracedOperation& operation : test_support::traced_operations(run)) {
            if (operation.file == archive_name &&
                (operation.operation == "write" || operation.operation == "flush")) {
                steps.push_back(operation.operation == "flush"
                                    ? "flush"
                                    : "write " + std::to_string(operation.position));
            }
        }
        return steps;
    };
    // The first write into the header.
    const auto header_write = [](const std::vector<std::string>& steps) {
        return std::ranges::find_if(steps, [](const std::string& step) {
            return step.starts_with("write ") && std::stoull(step.substr(6)) < header_size;
        });
    };

    const std::vector<std::string> installing =
        archive_steps(test_support::installer_with_faults_program());
    const auto installed_header = header_write(installing);
    ASSERT_NE(installed_header, installing.end());
    ASSERT_NE(installed_header, installing.begin());
    EXPECT_EQ(*std::prev(installed_header), "flush") << testing::PrintToString(installing);

    const std::vector<std::string> restoring =
        archive_steps(test_support::restore_with_faults_program());
    const auto original_header = header_write(restoring);
    ASSERT_NE(original_header, restoring.end());
    ASSERT_NE(std::next(original_header), restoring.end());
    EXPECT_EQ(*std::next(original_header), "flush") << testing::PrintToString(restoring);
    EXPECT_EQ(test_support::read_file(archive()), original.bytes);
}

}  // namespace
}  // namespace qd5
