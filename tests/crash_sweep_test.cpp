// Every file operation of an installation (a first and a second run) and of a restore, in turn
// made to fail or cut off by a crash (a write after a spread of its first bytes). Whatever
// happens, a normal run of the same program afterwards leaves the archive and every backup beside
// it byte for byte as a run never interrupted does, a backup that exists is never partial, and
// no temporary file outlives that next run.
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
#include "installer/payload_codec.h"
#include "installer/payloads/payloads.h"
#include "tests/support/fault_plan.h"
#include "tests/support/fault_runs.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using synthetic::BuiltArchive;
using test_support::ProgramRun;
using test_support::TracedOperation;

const std::string archive_name = "qd5_data_jp.bin";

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

// Every file but the archive and temporaries is a backup: absent, or exactly as it ends up.
testing::AssertionResult backups_whole(const Snapshot& state, const Snapshot& finished) {
    for (const auto& [name, content] : state) {
        if (name == archive_name || is_temporary(name)) {
            continue;
        }
        const auto expected = finished.find(name);
        if (expected == finished.end()) {
            return testing::AssertionFailure() << name << " should not exist";
        }
        if (content != expected->second) {
            return testing::AssertionFailure()
                   << name << " is partial or wrong: " << (content ? content->size() : 0)
                   << " bytes, expected " << (expected->second ? expected->second->size() : 0);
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

struct Scenario {
    const char* name;
    int earlier_installs;  // uninterrupted installations before the run that meets the faults
    fs::path (*program)();
    fs::path (*program_with_faults)();
    std::vector<std::string> arguments;
    bool (*reported_failure)(const ProgramRun&);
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
        for (int i = 0; i < GetParam().earlier_installs; ++i) {
            run_normally(test_support::installer_program());
        }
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

    void run_normally(const fs::path& program,
                      const std::vector<std::string>& arguments = {}) const {
        const ProgramRun run = test_support::run_program(program, folder(), "\n", arguments);
        ASSERT_EQ(run.exit_status, 0);
        ASSERT_FALSE(test_support::exception_report(run)) << run.output;
    }

    ProgramRun run_with_faults(const std::string& plan) const {
        return test_support::run_with_fault_plan(GetParam().program_with_faults(), folder(), plan,
                                                 GetParam().arguments);
    }

    // After the fault: backups whole, then a normal run ends exactly where an uninterrupted one
    // did. Counts whether the fault left the archive as it was.
    void expect_recovery(const std::string& what) {
        const Snapshot faulted = snapshot(folder());
        EXPECT_TRUE(backups_whole(faulted, finished)) << what;
        ++(faulted.at(archive_name) == start.at(archive_name) ? archive_unchanged
                                                              : archive_changed);
        temporaries_left_by_fault += faulted.size() != without_temporaries(faulted).size();

        run_normally(GetParam().program(), GetParam().arguments);
        const Snapshot recovered = snapshot(folder());
        EXPECT_EQ(recovered, finished)
            << what << ": after the next normal run the folder holds " << names_of(recovered);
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
    test_support::TempDir temp;
    Snapshot start;
    Snapshot finished;
    std::vector<TracedOperation> operations;
    int archive_unchanged = 0;
    int archive_changed = 0;
    int temporaries_left_by_fault = 0;
};

TEST_P(CrashSweep, IoErrorAtEveryOperation) {
    for (const TracedOperation& operation : operations) {
        const std::string what = "error at operation " + std::to_string(operation.number) + " (" +
                                 operation.operation + " " + operation.file + ")";
        restore(folder(), start);
        const ProgramRun run = run_with_faults("fail:" + std::to_string(operation.number));
        EXPECT_TRUE(GetParam().reported_failure(run)) << what << ":\n" << run.output << run.errors;
        // The one thing allowed after the error: removing the temporary file it left.
        std::vector<TracedOperation> reached = test_support::traced_operations(run);
        std::erase_if(reached, [&](const TracedOperation& later) {
            return later.number > operation.number && later.operation == "remove" &&
                   is_temporary(later.file);
        });
        ASSERT_FALSE(reached.empty()) << what;
        EXPECT_EQ(reached.back().number, operation.number) << what << ": went on after the error";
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

INSTANTIATE_TEST_SUITE_P(, CrashSweep,
                         testing::Values(Scenario{"FirstRun",
                                                  0,
                                                  test_support::installer_program,
                                                  test_support::installer_with_faults_program,
                                                  {},
                                                  player_reported},
                                         Scenario{"SecondRun",
                                                  1,
                                                  test_support::installer_program,
                                                  test_support::installer_with_faults_program,
                                                  {},
                                                  player_reported},
                                         Scenario{"Restore",
                                                  1,
                                                  test_support::restore_program,
                                                  test_support::restore_with_faults_program,
                                                  {},
                                                  player_reported},
                                         // The tool's writing commands share one writer; make-demo
                                         // rewrites the archive in place.
                                         Scenario{"ToolMakeDemo",
                                                  0,
                                                  test_support::archive_tool_program,
                                                  test_support::archive_tool_with_faults_program,
                                                  {"make-demo", "."},
                                                  tool_reported}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qd5
