// Every file operation of an installation (a first and a second run, an upgrade and a downgrade
// between two releases, a run after a game update) and of a restore, in turn made to fail, cut
// off by a crash (a write after a spread of its first bytes) or by a power cut, which loses
// whatever was not yet flushed. Whatever happens, a normal run of
// the same program afterwards leaves the archive and every backup beside it byte for byte as a
// run never interrupted does, a backup that exists is never partial, and no temporary file
// outlives that next run. An error before the archive is touched leaves the folder as it was,
// and an upgrade or downgrade cut off anywhere is undone by either release's restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "patch/game_files.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "player/messages.h"
#include "tests/support/fault_plan.h"
#include "tests/support/fault_runs.h"
#include "tests/support/player_text.h"
#include "tests/support/power_cut.h"
#include "tests/support/releases.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using synthetic::BuiltArchive;
using test_support::ProgramRun;
using test_support::says;
using test_support::text_of;
using test_support::TracedOperation;

const std::string archive_name(qd5::archive_name);

// A folder's content by name; a folder inside it as nullopt.
using Snapshot = std::map<std::string, std::optional<Bytes>>;

bool is_temporary(const std::string& name) {
    return name.ends_with(".tmp");
}

Snapshot snapshot(const fs::path& folder) {
    Snapshot found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        found[name] = entry.is_directory() ? std::nullopt
                                           : std::optional(test_support::read_file(entry.path()));
    }
    return found;
}

Snapshot without_temporaries(Snapshot state) {
    std::erase_if(state, [](const auto& item) { return is_temporary(item.first); });
    return state;
}

void restore(const fs::path& folder, const Snapshot& state) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
    for (const auto& [name, content] : state) {
        if (content) {
            test_support::write_file(folder / name, *content);
        } else {
            fs::create_directory(folder / name);
        }
    }
}

std::string names_of(const Snapshot& state) {
    std::string text;
    for (const auto& item : state) {
        text += item.first + " ";
    }
    return text;
}

// Every file but the archive and temporaries is a backup, whole: as one of the backups was before
// the run (maybe under another name, moved aside) or as it ends up.
testing::AssertionResult backups_whole(const Snapshot& state, const Snapshot& before,
                                       const Snapshot& finished) {
    for (const auto& [name, content] : state) {
        if (name == archive_name || is_temporary(name)) {
            continue;
        }
        const auto is_this = [&](const auto& item) {
            return item.first != archive_name && item.second == content;
        };
        if (std::ranges::none_of(before, is_this) && std::ranges::none_of(finished, is_this)) {
            return testing::AssertionFailure()
                   << name << " is partial or wrong: " << (content ? content->size() : 0)
                   << " bytes, neither a backup from before nor one the run ends with";
        }
    }
    return testing::AssertionSuccess();
}

// The middle byte of each patched record's u64 size, as an offset into the index region.
std::vector<std::size_t> size_field_middles(const BuiltArchive& archive) {
    std::set<std::uint32_t> patched;
    for (const Payload& row : PAYLOADS) {
        patched.insert(row.name_hash);
    }
    std::vector<std::size_t> middles;
    const std::size_t hashes = archive.layout.file_block + 16;
    const std::size_t records = (archive.layout.records_end - archive.layout.file_records) / 32;
    for (std::size_t i = 0; i < records; ++i) {
        if (patched.contains(load_u32_le(&archive.plain_region[hashes + 4 * i]))) {
            middles.push_back(archive.layout.file_records + 32 * i + 12 + 4);
        }
    }
    return middles;
}

struct FaultPoint {
    std::string plan;
    std::string what;  // for messages
};

// The players' programs report a failure in their console and still end with 0; the tool
// writes it to standard error and ends with 1.
bool player_reported(const ProgramRun& run) {
    return run.exit_status == 0 && test_support::exception_report(run).has_value();
}

bool tool_reported(const ProgramRun& run) {
    return run.exit_status == 1 && run.errors.find("qd5_archive: I/O error") != std::string::npos;
}

ProgramRun run_normally(const fs::path& program, const fs::path& folder,
                        const std::vector<std::string>& arguments = {}) {
    ProgramRun run = test_support::run_program(program, folder, "\n", arguments);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_FALSE(test_support::exception_report(run)) << run.output;
    return run;
}

// What happened in the game folder before the run that meets the faults.
void nothing(const fs::path&) {}

void installed(const fs::path& folder) {
    run_normally(test_support::installer_program(), folder);
}

void installed_by_the_second_release(const fs::path& folder) {
    run_normally(test_support::release2_installer_program(), folder);
}

void installed_then_upgraded(const fs::path& folder) {
    installed(folder);
    installed_by_the_second_release(folder);
}

// The first release installed, its own pair lost, and in its place the pair a friend's second
// release took of the same archive: the second release's bodies recorded, the first's only listed.
void installed_beside_a_friends_pair(const fs::path& folder) {
    installed(folder);
    const test_support::TempDir friends;
    test_support::write_file(friends.path() / archive_name,
                             test_support::representative_archive().bytes);
    installed_by_the_second_release(friends.path());
    for (const fs::directory_entry& entry : fs::directory_iterator(friends.path())) {
        if (entry.path().filename() != archive_name) {
            test_support::write_file(folder / entry.path().filename(),
                                     test_support::read_file(entry.path()));
        }
    }
}

// Entry 2049330660's payload beside the archive, as a translated chunk for the tool's try.
void chunk_beside(const fs::path& folder) {
    const auto row = std::ranges::find(PAYLOADS, 2049330660u, &Payload::name_hash);
    test_support::write_file(folder / "2049330660.zh.luac", decode_payload(row->body));
}

// The game updated after an installation: the first payload's slot holds other bytes, so the
// backups are moved aside and a fresh pair is taken.
void installed_then_updated(const fs::path& folder) {
    installed(folder);
    BuiltArchive updated = test_support::representative_archive();
    updated.bytes[static_cast<std::size_t>(updated.files[1].content_pos)] ^= 0xFF;
    test_support::write_file(folder / archive_name, updated.bytes);
}

struct Scenario {
    const char* name;
    void (*before)(const fs::path& folder);
    fs::path (*program)();
    fs::path (*program_with_faults)();
    std::vector<std::string> arguments;
    bool (*reported_failure)(const ProgramRun&);
    // Whether either release's restore must give the original back right after each fault.
    bool restorable_after_fault = false;
    // Whether every file the run writes appears whole or not at all: after each fault the folder,
    // temporary files aside, is as the run found it or as it leaves it.
    bool whole_or_nothing = false;
    friend void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }
};

class CrashSweep : public testing::TestWithParam<Scenario> {
  protected:
    void SetUp() override {
        for (const fs::path& program : {test_support::installer_program(), GetParam().program(),
                                        GetParam().program_with_faults()}) {
            ASSERT_TRUE(fs::is_regular_file(program)) << "no program at " << program.string();
        }
        test_support::write_file(folder() / archive_name, archive.bytes);
        GetParam().before(folder());
        start = snapshot(folder());

        const ProgramRun counted = run_with_faults("count");
        operations = test_support::traced_operations(counted);
        const Snapshot counted_end = snapshot(folder());
        restore(folder(), start);
        run_normally(GetParam().program(), GetParam().arguments);
        finished = snapshot(folder());
        ASSERT_EQ(counted_end, finished) << "the seam changed what a run without faults does";
        ASSERT_FALSE(operations.empty());
        ASSERT_EQ(operations.back().number, operations.size());
        expect_flush_after_last_write();
    }

    // What a program wrote is on the disk before it says it is done.
    void expect_flush_after_last_write() const {
        const auto last_write = std::find_if(
            operations.rbegin(), operations.rend(), [](const TracedOperation& operation) {
                return operation.operation == "write" && operation.file == archive_name;
            });
        if (last_write == operations.rend()) {
            return;
        }
        EXPECT_TRUE(std::any_of(operations.rbegin(), last_write,
                                [](const TracedOperation& operation) {
                                    return operation.operation == "flush" &&
                                           operation.file == archive_name;
                                }))
            << "no flush of the archive after its last write, operation " << last_write->number;
    }

    const fs::path& folder() const { return temp.path(); }

    ProgramRun run_normally(const fs::path& program,
                            const std::vector<std::string>& arguments = {}) const {
        return qd5::run_normally(program, folder(), arguments);
    }

    ProgramRun run_with_faults(const std::string& plan) const {
        return test_support::run_with_fault_plan(GetParam().program_with_faults(), folder(), plan,
                                                 GetParam().arguments);
    }

    // After the fault: backups whole, then a normal run ends exactly where an uninterrupted one
    // did. Counts whether the fault left the archive as it was.
    void expect_recovery(const std::string& what) {
        const Snapshot faulted = snapshot(folder());
        EXPECT_TRUE(backups_whole(faulted, start, finished)) << what;
        if (GetParam().restorable_after_fault) {
            expect_restorable(what);
            restore(folder(), faulted);
        }
        if (GetParam().whole_or_nothing) {
            const Snapshot seen = without_temporaries(faulted);
            EXPECT_TRUE(seen == without_temporaries(start) || seen == without_temporaries(finished))
                << what << ": a file appeared partly written; the folder holds "
                << names_of(faulted);
        }
        ++(faulted.at(archive_name) == start.at(archive_name) ? archive_unchanged
                                                              : archive_changed);
        temporaries_left_by_fault += faulted.size() != without_temporaries(faulted).size();

        const ProgramRun recovery = run_normally(GetParam().program(), GetParam().arguments);
        const Snapshot recovered = snapshot(folder());
        EXPECT_EQ(recovered, finished)
            << what << ": after the next normal run the folder holds " << names_of(recovered);
        // The backups describe the archive after every fault: no line may say otherwise.
        EXPECT_FALSE(test_support::says_no_backup_possible(recovery)) << what << ":\n"
                                                                      << recovery.output;
        if (faulted.at(archive_name) != archive.bytes) {
            EXPECT_FALSE(says(recovery, nothing_to_restore)) << what << ":\n" << recovery.output;
        }
    }

    // Either release's restore, taking turns, gives back the archive as it was before any
    // installation.
    void expect_restorable(const std::string& what) {
        const bool second = restores_checked++ % 2 == 1;
        const bool was_original = snapshot(folder()).at(archive_name) == archive.bytes;
        const ProgramRun run = test_support::run_program(
            second ? test_support::release2_restore_program() : test_support::restore_program(),
            folder(), "\n");
        EXPECT_TRUE(says(run, was_original ? nothing_to_restore : restored)) << what << ":\n"
                                                                             << run.output;
        EXPECT_TRUE(snapshot(folder()).at(archive_name) == archive.bytes)
            << what << ": the " << (second ? "second" : "first")
            << " release's restore did not give the original back:\n"
            << run.output;
    }

    void report(const std::string& kind, std::size_t points) const {
        std::cout << GetParam().name << ", " << kind << ": " << points << " fault points over "
                  << operations.size() << " operations; archive unchanged " << archive_unchanged
                  << ", archive partly written then completed by the next run " << archive_changed
                  << "; a temporary file left by the fault " << temporaries_left_by_fault << "\n";
        RecordProperty("fault_points", static_cast<int>(points));
        RecordProperty("archive_unchanged", archive_unchanged);
        RecordProperty("archive_changed", archive_changed);
    }

    const BuiltArchive archive = test_support::representative_archive();
    const std::string restored = text_of(messages::print_restored);
    const std::string nothing_to_restore = text_of(messages::print_nothing_to_restore);
    test_support::TempDir temp;
    Snapshot start;
    Snapshot finished;
    std::vector<TracedOperation> operations;
    int archive_unchanged = 0;
    int archive_changed = 0;
    int temporaries_left_by_fault = 0;
    int restores_checked = 0;
};

TEST_P(CrashSweep, IoErrorAtEveryOperation) {
    const auto first_archive_write =
        std::ranges::find_if(operations, [](const TracedOperation& operation) {
            return operation.operation == "write" && operation.file == archive_name;
        });
    for (const TracedOperation& operation : operations) {
        const std::string what = "error at operation " + std::to_string(operation.number) + " (" +
                                 operation.operation + " " + operation.file + ")";
        restore(folder(), start);
        const ProgramRun run = run_with_faults("fail:" + std::to_string(operation.number));
        EXPECT_TRUE(GetParam().reported_failure(run)) << what << ":\n" << run.output << run.errors;
        // All that is allowed after the error is undoing: removing what the run made and moving
        // back what it moved aside.
        std::vector<TracedOperation> reached = test_support::traced_operations(run);
        std::erase_if(reached, [&](const TracedOperation& later) {
            return later.number > operation.number &&
                   (later.operation == "remove" || later.operation == "rename" ||
                    later.operation == "sync_folder");
        });
        ASSERT_FALSE(reached.empty()) << what;
        EXPECT_EQ(reached.back().number, operation.number) << what << ": went on after the error";
        // Before the archive is touched, an error leaves the folder as the run found it; but a
        // failed folder sync comes after its move, and a move over a file cannot be taken back.
        if (first_archive_write != operations.end() &&
            operation.number < first_archive_write->number &&
            operation.operation != "sync_folder") {
            EXPECT_EQ(without_temporaries(snapshot(folder())), without_temporaries(start))
                << what << ": the folder was not left as found; it holds "
                << names_of(snapshot(folder()));
        }
        expect_recovery(what);
    }
    report("I/O errors", operations.size());
}

TEST_P(CrashSweep, CrashAtEveryOperation) {
    const std::vector<std::size_t> middles = size_field_middles(archive);
    std::vector<FaultPoint> points;
    for (const TracedOperation& operation : operations) {
        const std::string at = std::to_string(operation.number);
        const std::string what =
            "crash at operation " + at + " (" + operation.operation + " " + operation.file + ")";
        if (operation.operation != "write") {
            points.push_back({"crash:" + at, what});
            continue;
        }
        std::set<std::uint64_t> lengths = {0, 1, operation.size / 2, operation.size - 1,
                                           operation.size};
        if (operation.file == archive_name && operation.position == archive.dir_names_pos) {
            lengths.insert(middles.begin(), middles.end());
        }
        for (const std::uint64_t length : lengths) {
            if (length <= operation.size) {
                points.push_back({"crash:" + at + ":" + std::to_string(length),
                                  what + " after " + std::to_string(length) + " of " +
                                      std::to_string(operation.size) + " bytes"});
            }
        }
    }
    for (const FaultPoint& point : points) {
        restore(folder(), start);
        const ProgramRun run = run_with_faults(point.plan);
        EXPECT_EQ(run.exit_status, test_support::crash_exit_status) << point.what;
        expect_recovery(point.what);
    }
    report("crashes", points.size());
}

// The power fails at each operation and after the run: what was not yet durable is lost
// (tests/support/power_cut.h).
TEST_P(CrashSweep, PowerCutAtEveryOperation) {
    const test_support::TempDir records;
    const fs::path record = records.path() / "power_cut";
    const std::u8string record_name = record.u8string();
    for (std::uint64_t number = 1; number <= operations.size() + 1; ++number) {
        const bool after_the_run = number > operations.size();
        const std::string at = std::to_string(number);
        const std::string what = after_the_run ? "power cut after the run"
                                               : "power cut at operation " + at + " (" +
                                                     operations[number - 1].operation + " " +
                                                     operations[number - 1].file + ")";
        restore(folder(), start);
        const ProgramRun run = run_with_faults("powercut:" + at + ":" +
                                               std::string(record_name.begin(), record_name.end()));
        ASSERT_EQ(run.exit_status, after_the_run ? 0 : test_support::crash_exit_status)
            << what << "\n"
            << run.errors;
        test_support::apply_power_cut(record);
        expect_recovery(what);
    }
    report("power cuts", operations.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(, CrashSweep,
                         testing::Values(Scenario{"FirstRun",
                                                  nothing,
                                                  test_support::installer_program,
                                                  test_support::installer_with_faults_program,
                                                  {},
                                                  player_reported},
                                         Scenario{"SecondRun",
                                                  installed,
                                                  test_support::installer_program,
                                                  test_support::installer_with_faults_program,
                                                  {},
                                                  player_reported},
                                         // A newer release over an older one and back, each
                                         // restorable by either release wherever it is cut off.
                                         Scenario{"Upgrade",
                                                  installed,
                                                  test_support::release2_installer_program,
                                                  test_support::release2_installer_program,
                                                  {},
                                                  player_reported,
                                                  true},
                                         Scenario{"UpgradeOverAFriendsPair",
                                                  installed_beside_a_friends_pair,
                                                  test_support::release2_installer_program,
                                                  test_support::release2_installer_program,
                                                  {},
                                                  player_reported,
                                                  true},
                                         Scenario{"Downgrade",
                                                  installed_by_the_second_release,
                                                  test_support::installer_program,
                                                  test_support::installer_with_faults_program,
                                                  {},
                                                  player_reported,
                                                  true},
                                         // The backups moved aside and a fresh pair taken.
                                         Scenario{"AfterAGameUpdate",
                                                  installed_then_updated,
                                                  test_support::installer_program,
                                                  test_support::installer_with_faults_program,
                                                  {},
                                                  player_reported},
                                         Scenario{"Restore",
                                                  installed,
                                                  test_support::restore_program,
                                                  test_support::restore_with_faults_program,
                                                  {},
                                                  player_reported},
                                         // The slots hold bodies the pair does not record.
                                         Scenario{"RestoreBesideAFriendsPair",
                                                  installed_beside_a_friends_pair,
                                                  test_support::restore_program,
                                                  test_support::restore_with_faults_program,
                                                  {},
                                                  player_reported},
                                         Scenario{"RestoreAfterAnUpgrade",
                                                  installed_then_upgraded,
                                                  test_support::restore_program,
                                                  test_support::restore_with_faults_program,
                                                  {},
                                                  player_reported},
                                         // The tool's writing commands share one writer; make-demo
                                         // replaces the archive.
                                         Scenario{"ToolMakeDemo",
                                                  nothing,
                                                  test_support::archive_tool_program,
                                                  test_support::archive_tool_with_faults_program,
                                                  {"make-demo", "."},
                                                  tool_reported,
                                                  false,
                                                  true},
                                         // try's copy of the archive, made beside it.
                                         Scenario{"ToolTry",
                                                  chunk_beside,
                                                  test_support::archive_tool_program,
                                                  test_support::archive_tool_with_faults_program,
                                                  {"try", "qd5_data_jp.bin", "2049330660",
                                                   "2049330660.zh.luac", "-o", "tried.bin"},
                                                  tool_reported,
                                                  false,
                                                  true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qd5
