// The POSIX and Windows halves of the file layer, one table for both: the same situation must
// fail the same way (so a player gets the same advice), or succeed on both.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "os/file.h"
#include "tests/support/file_conditions.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

#ifndef _WIN32
#include "os/file_posix.h"
#endif

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

// Every case starts from a folder holding the file "old" ("old"), the file "new" ("new") and the
// empty folder "folder".
struct HalvesCase {
    const char* name;
    std::function<void(const fs::path& dir)> act;
    std::optional<IoProblem> problem;  // nullopt: no error
    const char* named;                 // the file the error is about
};

const char* problem_name(IoProblem problem) {
    switch (problem) {
        case IoProblem::in_use:
            return "in_use";
        case IoProblem::held_by_our_other_run:
            return "held_by_our_other_run";
        case IoProblem::access_denied:
            return "access_denied";
        case IoProblem::folder_denied:
            return "folder_denied";
        case IoProblem::not_a_file:
            return "not_a_file";
        case IoProblem::disk_full:
            return "disk_full";
        case IoProblem::device_failure:
            return "device_failure";
        case IoProblem::other:
            break;
    }
    return "other";
}

TEST(FileHalvesTest, ClassifyTheSameSituationsAlike) {
    const std::vector<HalvesCase> cases = {
        {"create over a folder", [](const fs::path& dir) { File::create(dir / "folder"); },
         IoProblem::not_a_file, "folder"},
        {"remove with a missing parent",
         [](const fs::path& dir) { remove_file(dir / "missing" / "old"); }, std::nullopt, ""},
        {"remove a missing file", [](const fs::path& dir) { remove_file(dir / "missing"); },
         std::nullopt, ""},
        {"rename onto a folder",
         [](const fs::path& dir) { rename_file(dir / "new", dir / "folder"); }, IoProblem::other,
         "new"},
        {"rename onto a file", [](const fs::path& dir) { rename_file(dir / "new", dir / "old"); },
         IoProblem::other, "new"},
        {"replace a folder", [](const fs::path& dir) { replace_file(dir / "new", dir / "folder"); },
         IoProblem::not_a_file, "folder"},
        {"open a folder for writing",
         [](const fs::path& dir) { File::open_existing(dir / "folder"); }, IoProblem::not_a_file,
         "folder"},
        // Another run of ours: the lock on POSIX, which only our programs take, says who holds
        // it; the sharing mode on Windows cannot tell our run from the game.
        {"open a file another run holds",
         [](const fs::path& dir) {
             const File held = File::open_existing(dir / "old");
             File::open_existing(dir / "old");
         },
#ifdef _WIN32
         IoProblem::in_use,
#else
         IoProblem::held_by_our_other_run,
#endif
         "old"},
#ifdef _WIN32
        // A game holding its archive; on POSIX nothing stops a writer.
        {"open a file the game holds",
         [](const fs::path& dir) {
             const test_support::FileHolder game(dir / "old");
             File::open_existing(dir / "old");
         },
         IoProblem::in_use, "old"},
#endif
    };
    for (const HalvesCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const fs::path& dir = temp.path();
        write_file(dir / "old", text_bytes("old"));
        write_file(dir / "new", text_bytes("new"));
        fs::create_directory(dir / "folder");
        try {
            c.act(dir);
            EXPECT_FALSE(c.problem) << "no error, expected " << problem_name(*c.problem);
        } catch (const IoError& error) {
            ASSERT_TRUE(c.problem) << error.what();
            EXPECT_STREQ(problem_name(error.problem()), problem_name(*c.problem)) << error.what();
            EXPECT_EQ(display_name(error.file()), display_name(dir / c.named)) << error.what();
        }
        if (c.problem) {
            EXPECT_EQ(read_file(dir / "old"), text_bytes("old"));
            EXPECT_EQ(read_file(dir / "new"), text_bytes("new"));
            EXPECT_TRUE(fs::is_empty(dir / "folder"));
        }
    }
}

// Replacing is the one move that may take a file's name.
TEST(FileHalvesTest, ReplaceTakesTheFilesName) {
    TempDir temp;
    write_file(temp.path() / "old", text_bytes("old"));
    write_file(temp.path() / "new", text_bytes("new"));
    replace_file(temp.path() / "new", temp.path() / "old");
    EXPECT_FALSE(path_exists(temp.path() / "new"));
    EXPECT_EQ(read_file(temp.path() / "old"), text_bytes("new"));
}

TEST(FileHalvesTest, ReadOnlyFileIsAccessDenied) {
    TempDir temp;
    const fs::path path = temp.path() / "old";
    write_file(path, text_bytes("old"));
    if (!test_support::make_read_only(path)) {
        GTEST_SKIP() << "this user writes read-only files anyway";
    }
    using Opener = File (*)(const fs::path&);
    for (const Opener open : {&File::open_existing, &File::create}) {
        try {
            open(path);
            ADD_FAILURE() << "opened a read-only file for writing";
        } catch (const IoError& error) {
            EXPECT_STREQ(problem_name(error.problem()), "access_denied") << error.what();
            EXPECT_EQ(display_name(error.file()), display_name(path));
        }
    }
    EXPECT_EQ(read_file(path), text_bytes("old"));
}

#ifndef _WIN32
// Where renameat2 lacks RENAME_NOREPLACE, the move goes by link and unlink: it must move a file
// to a free name and refuse a taken one, leaving both.
TEST(FileHalvesTest, MoveByLinkNeverReplaces) {
    TempDir temp;
    const fs::path& dir = temp.path();
    write_file(dir / "old", text_bytes("old"));
    write_file(dir / "new", text_bytes("new"));
    fs::create_directory(dir / "folder");

    for (const char* taken : {"old", "folder"}) {
        SCOPED_TRACE(taken);
        try {
            posix::move_by_link(dir / "new", dir / taken);
            ADD_FAILURE() << "moved onto a taken name";
        } catch (const IoError& error) {
            EXPECT_EQ(error.os_code(), EEXIST) << error.what();
        }
        EXPECT_EQ(read_file(dir / "new"), text_bytes("new"));
    }
    EXPECT_EQ(read_file(dir / "old"), text_bytes("old"));

    posix::move_by_link(dir / "new", dir / "moved");
    EXPECT_FALSE(path_exists(dir / "new"));
    EXPECT_EQ(read_file(dir / "moved"), text_bytes("new"));
}
#endif

}  // namespace
}  // namespace qd5
