// Errors another program causes for a moment (an antivirus or a cloud-sync client opening a file
// just written, or deleting one): renaming, replacing, removing and opening for writing try again
// for about a second before the error goes to the player. The fault plan plays that program on
// every platform; on Windows a real handle does too.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/errors.h"
#include "os/file.h"
#include "tests/support/fault_plan.h"
#include "tests/support/file_conditions.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using std::chrono_literals::operator""ms;
using test_support::read_file;
using test_support::ScopedFaultPlan;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

// Every case starts from a folder holding the file "old" ("old") and the file "new" ("new").
struct RetriedOperation {
    const char* name;
    std::function<void(const fs::path& dir)> act;
    std::function<void(const fs::path& dir)> expect_done;
};

const RetriedOperation retried_operations[] = {
    {"open for writing", [](const fs::path& dir) { File::open_existing(dir / "old"); },
     [](const fs::path&) {}},
    {"create", [](const fs::path& dir) { File::create(dir / "created"); },
     [](const fs::path& dir) { EXPECT_TRUE(is_file(dir / "created")); }},
    {"rename", [](const fs::path& dir) { rename_file(dir / "new", dir / "moved"); },
     [](const fs::path& dir) {
         EXPECT_FALSE(path_exists(dir / "new"));
         EXPECT_EQ(read_file(dir / "moved"), text_bytes("new"));
     }},
    {"replace", [](const fs::path& dir) { replace_file(dir / "new", dir / "old"); },
     [](const fs::path& dir) {
         EXPECT_FALSE(path_exists(dir / "new"));
         EXPECT_EQ(read_file(dir / "old"), text_bytes("new"));
     }},
    {"remove", [](const fs::path& dir) { remove_file(dir / "old"); },
     [](const fs::path& dir) { EXPECT_FALSE(path_exists(dir / "old")); }},
};

struct OtherProgram {
    std::string plan;     // what the operation meets, from its first attempt
    bool done;            // whether it then succeeds
    int attempts_failed;  // how many of its attempts fail
    bool waits;           // whether it waits about a second before it is done or fails
};

TEST(FileRetryTest, TransientErrorsAreTriedAgainForAboutASecond) {
    const OtherProgram answers[] = {
        // Lets go just before the last attempt.
        {"busy:1:" + std::to_string(attempts_at_transient_errors - 1), true,
         attempts_at_transient_errors - 1, true},
        // Holds on for every attempt: the player is told the file is in use.
        {"busy:1:" + std::to_string(attempts_at_transient_errors), false,
         attempts_at_transient_errors, true},
        // An error nothing marks as passing is reported at once.
        {"fail:1:in_use", false, 1, false},
    };
    for (const RetriedOperation& operation : retried_operations) {
        for (const OtherProgram& answer : answers) {
            SCOPED_TRACE(std::string(operation.name) + " under " + answer.plan);
            TempDir temp;
            const fs::path& dir = temp.path();
            write_file(dir / "old", text_bytes("old"));
            write_file(dir / "new", text_bytes("new"));

            const auto start = std::chrono::steady_clock::now();
            {
                const ScopedFaultPlan plan(answer.plan);
                try {
                    operation.act(dir);
                    EXPECT_TRUE(answer.done) << "succeeded";
                    EXPECT_GT(plan.operations(),
                              static_cast<std::uint64_t>(answer.attempts_failed));
                } catch (const IoError& error) {
                    EXPECT_FALSE(answer.done) << error.what();
                    EXPECT_EQ(error.problem(), IoProblem::in_use) << error.what();
                    EXPECT_EQ(plan.operations(),
                              static_cast<std::uint64_t>(answer.attempts_failed));
                }
            }
            const auto waited = std::chrono::steady_clock::now() - start;
            if (answer.waits) {
                EXPECT_GE(waited, 900ms);
            } else {
                EXPECT_LT(waited, 900ms);
            }
            if (answer.done) {
                operation.expect_done(dir);
            } else {
                EXPECT_EQ(read_file(dir / "old"), text_bytes("old"));
                EXPECT_EQ(read_file(dir / "new"), text_bytes("new"));
            }
        }
    }
}

#ifdef _WIN32
// Windows' own sharing violation, from a handle another program holds, is one of them.
TEST(FileRetryTest, AFileHeldForAMomentIsMovedOnceItIsLetGo) {
    TempDir temp;
    write_file(temp.path() / "new", text_bytes("new"));
    auto antivirus = std::make_unique<test_support::FileHolder>(temp.path() / "new");
    std::thread lets_go([&antivirus] {
        std::this_thread::sleep_for(150ms);
        antivirus.reset();
    });
    rename_file(temp.path() / "new", temp.path() / "moved");
    lets_go.join();
    EXPECT_EQ(read_file(temp.path() / "moved"), text_bytes("new"));
}

TEST(FileRetryTest, AFileHeldForLongerIsInUse) {
    TempDir temp;
    write_file(temp.path() / "new", text_bytes("new"));
    const test_support::FileHolder antivirus(temp.path() / "new");
    const auto start = std::chrono::steady_clock::now();
    try {
        rename_file(temp.path() / "new", temp.path() / "moved");
        ADD_FAILURE() << "moved a file another program holds";
    } catch (const IoError& error) {
        EXPECT_EQ(error.problem(), IoProblem::in_use) << error.what();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_FALSE(path_exists(temp.path() / "moved"));
}
#endif

}  // namespace
}  // namespace qd5
