#pragma once
// Runs of the programs' test variants, qd5_zh_patch_with_faults and qd5_zh_restore_with_faults,
// under a fault plan (tests/support/fault_plan.h), and what the tests judge them by. Free of
// GoogleTest.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "tests/support/run_program.h"

namespace qd5::test_support {

// One line of the seam's trace.
struct TracedOperation {
    std::uint64_t number = 0;
    std::string operation;  // open, create, read, write, flush, size or rename
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    std::string file;  // the name only
};

// The plain programs the players get and their test variants, all in the working directory.
std::filesystem::path installer_program();
std::filesystem::path installer_with_faults_program();
std::filesystem::path restore_program();
std::filesystem::path restore_with_faults_program();
std::filesystem::path archive_tool_program();
std::filesystem::path archive_tool_with_faults_program();

// Runs `program` (a test variant) in `folder` under `plan`, answering the prompt.
ProgramRun run_with_fault_plan(const std::filesystem::path& program,
                               const std::filesystem::path& folder, const std::string& plan,
                               const std::vector<std::string>& arguments = {});
// The same with the installer's test variant.
ProgramRun run_with_fault_plan(const std::filesystem::path& folder, const std::string& plan);

std::vector<TracedOperation> traced_operations(const ProgramRun& run);

// A run's report of an unexpected error (messages::print_exception_report), by its fields.
struct ExceptionReport {
    std::string activity;  // messages::installing or messages::restoring
    std::string advice;
    std::string details;  // the error's own text, for a maintainer
};

// The run's report of an unexpected error, when its output holds exactly one and ends with the
// empty line and the prompt.
std::optional<ExceptionReport> exception_report(const ProgramRun& run);

// Whether the run said that it takes no backup of an archive that holds a patch already
// (messages::print_no_backup_possible), whatever the archive showed.
bool says_no_backup_possible(const ProgramRun& run);

// An archive with everything a fault could mangle: the four payload entries with slots larger
// than their payloads among other entries, a gap before the index, a tail after it, non-zero
// fill and reserved bytes.
synthetic::BuiltArchive representative_archive();

}  // namespace qd5::test_support
