// Both programs run on the archive the search found, which may be gone by the time the run opens
// it: each reports it missing and creates nothing.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "installer/install.h"
#include "os/file.h"
#include "patch/game_files.h"
#include "player/messages.h"
#include "restore/restore.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

// The archive's path is named but no file is ever created there, so each program meets the missing
// archive when it runs.
TEST(ArchiveGone, EachProgramReportsItMissingAndCreatesNothing) {
    const struct {
        const char* name;
        std::function<bool(const std::filesystem::path&)> run;
    } programs[] = {
        {"the installer",
         [](const std::filesystem::path& archive) { return install_patch(archive); }},
        {"the restore program",
         [](const std::filesystem::path& archive) { return restore_archive(archive); }},
    };
    for (const auto& program : programs) {
        // A new folder for each program, so that one's leftovers cannot fail the other's emptiness
        // check.
        test_support::TempDir dir;
        const std::filesystem::path archive = dir.path() / archive_name;
        testing::internal::CaptureStdout();
        // The expected text comes from the message function itself, so rewording the message does
        // not break the test.
        messages::print_archive_missing(display_name(archive));
        const std::string missing = testing::internal::GetCapturedStdout();

        testing::internal::CaptureStdout();
        // Starts as true so that a run which throws also fails the check for false.
        bool done = true;
        std::string error;
        try {
            done = program.run(archive);
        } catch (const std::exception& thrown) {
            error = thrown.what();
        }
        // Compares the whole output: anything printed before or after the message fails too.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), missing) << program.name;
        EXPECT_EQ(error, "") << program.name;
        EXPECT_FALSE(done) << program.name;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << program.name;
    }
}

}  // namespace
}  // namespace qd5
