/*
 * Exercises the file layer against real files in a temporary folder that each test makes for
 * itself: positioned reads and writes, the ways of opening, and renaming. Contents are prepared
 * and checked with the test helpers or the standard library where possible, so a mistake in File
 * does not hide behind itself. Failures are checked by their type, problem and message, and after
 * a refused operation the tests look at the disk again to see that nothing changed.
 */
#include "os/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "tests/support/file_conditions.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

using test_support::create_sparse_file;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// A position cut to 32 bits would land the bytes at 1 GiB instead.
TEST(FileTest, WritesAndReadsBeyond4GiB) {
    TempDir temp;
    const auto path = temp.path() / "sparse";
    create_sparse_file(path);
    // 5 GiB is 5368709120. Its low 32 bits are 1073741824, which is the 1 GiB position looked at
    // further down.
    const std::uint64_t at = 5 * gib;
    const Bytes data = pattern_bytes(4096 + 7, 5);

    File file = File::open_existing(path);
    file.write_at(at, data);
    EXPECT_EQ(file.size(), at + data.size());

    Bytes back(data.size());
    file.read_at(at, back);
    EXPECT_EQ(back, data);

    // Straddles the start of the data: four bytes of the hole, which must read as zeros, then the
    // first four bytes written. An offset wrong by even one byte shows here.
    Bytes edge(8);
    file.read_at(at - 4, edge);
    EXPECT_EQ(edge, (Bytes{0, 0, 0, 0, data[0], data[1], data[2], data[3]}));

    // Filled with 0xFF so that a read which leaves the buffer alone cannot pass for the zeros
    // expected at 1 GiB.
    Bytes low(16, 0xFF);
    file.read_at(at - 4 * gib, low);
    EXPECT_EQ(low, Bytes(16, 0));

    // Only 10 bytes are left before the end, so a request for 100 returns 10 and no error.
    Bytes across_end(100);
    EXPECT_EQ(file.read_some_at(at + data.size() - 10, across_end), 10u);
    EXPECT_TRUE(std::equal(data.end() - 10, data.end(), across_end.begin()));
}

// read_some_at reports how much it got, while read_at takes anything less than the full buffer as
// an error. Each case puts the same request to both.
TEST(FileTest, ShortReadsNameThePosition) {
    struct Case {
        std::uint64_t position;
        std::size_t wanted;
        std::size_t available;
    };
    // The file has 10 bytes, so 8 bytes wanted at position 6 give the 4 at positions 6 to 9. At
    // position 10 or beyond there is nothing left, which is a count of 0 for read_some_at, not an
    // error.
    const std::vector<Case> cases = {
        {0, 10, 10}, {6, 4, 4}, {6, 8, 4}, {9, 2, 1}, {10, 1, 0}, {100, 4, 0}, {5 * gib, 1, 0},
    };
    TempDir temp;
    const Bytes content = text_bytes("0123456789");
    write_file(temp.path() / "ten", content);
    File file = File::open_existing(temp.path() / "ten");

    for (const Case& c : cases) {
        const std::string at = "position " + std::to_string(c.position);
        SCOPED_TRACE(at + ", " + std::to_string(c.wanted) + " bytes");
        Bytes some(c.wanted, 0xEE);
        ASSERT_EQ(file.read_some_at(c.position, some), c.available);
        // The position is clamped to the content's size because forming an iterator past the end
        // is undefined even for an empty comparison: position 100 becomes 10, the end, with 0
        // bytes to compare.
        EXPECT_TRUE(std::equal(
            some.begin(), some.begin() + static_cast<std::ptrdiff_t>(c.available),
            content.begin() +
                static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(c.position, content.size()))));

        Bytes exact(c.wanted);
        if (c.available == c.wanted) {
            EXPECT_NO_THROW(file.read_at(c.position, exact));
            continue;
        }
        try {
            file.read_at(c.position, exact);
            ADD_FAILURE() << "read_at did not throw";
        } catch (const ShortReadError& error) {
            // The message has to carry the position that was asked for, such as "position 6", even
            // where part of the data was there.
            EXPECT_NE(std::string(error.what()).find(at), std::string::npos) << error.what();
        }
    }
}

TEST(FileTest, OpeningNeverCreates) {
    using Opener = File (*)(const std::filesystem::path&);
    // Both openers share one signature, so the same expectations run for writing and for reading.
    for (const Opener open : {&File::open_existing, &File::open_for_reading}) {
        TempDir temp;
        // The u8 literal gives the path its name as UTF-8 on every platform. The message must show
        // it as UTF-8 too, where U+00E9 is the two bytes C3 A9.
        const std::filesystem::path missing = temp.path() / u8"missing-\u00E9.bin";
        try {
            open(missing);
            ADD_FAILURE() << "opened a missing file";
        } catch (const IoError& error) {
            EXPECT_EQ(error.problem(), IoProblem::other);
            EXPECT_NE(error.os_code(), 0);
            EXPECT_NE(std::string(error.what()).find("missing-\xC3\xA9.bin"), std::string::npos)
                << error.what();
        }
        EXPECT_FALSE(path_exists(missing));
        EXPECT_FALSE(std::filesystem::exists(missing));

        const std::filesystem::path folder = temp.path() / "folder";
        std::filesystem::create_directory(folder);
        try {
            // POSIX lets a folder be opened for reading, so the opener cannot count on the system
            // call to refuse it.
            open(folder);
            ADD_FAILURE() << "opened a folder";
        } catch (const IoError& error) {
            EXPECT_EQ(error.problem(), IoProblem::not_a_file) << error.what();
        }
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(path_exists(folder));
    }
}

TEST(FileTest, OpenForReadingReadsButNeverWrites) {
    TempDir temp;
    const std::filesystem::path path = temp.path() / "data";
    write_file(path, text_bytes("0123456789"));
    File file = File::open_for_reading(path);
    Bytes got(4);
    file.read_at(3, got);
    EXPECT_EQ(got, text_bytes("3456"));
    EXPECT_EQ(file.size(), 10u);
    // The refusal must come as an IoError, and the content read back afterwards must be the
    // original ten digits.
    EXPECT_THROW(file.write_at(0, text_bytes("x")), IoError);
    EXPECT_EQ(read_file(path), text_bytes("0123456789"));
}

TEST(FileTest, CreateTruncatesAndRenameMoves) {
    TempDir temp;
    const auto from = temp.path() / "new.tmp";
    const std::filesystem::path to = temp.path() / u8"renamed-\u00E9.bin";
    // Longer than the five bytes written later: without truncation, 95 old bytes would follow
    // "fresh".
    write_file(from, pattern_bytes(100, 1));
    {
        // The inner block ends the handle before the rename, since Windows can refuse to rename a
        // file that is still open.
        File file = File::create(from);
        EXPECT_EQ(file.size(), 0u);
        file.write_at(0, text_bytes("fresh"));
        file.flush();
    }
    rename_file(from, to);
    EXPECT_FALSE(path_exists(from));
    ASSERT_TRUE(path_exists(to));
    EXPECT_EQ(read_file(to), text_bytes("fresh"));
}

// A backup's final name already taken (by a file or a folder) must never be replaced: both stay.
TEST(FileTest, RenameNeverReplacesWhatIsThere) {
    TempDir temp;
    const auto from = temp.path() / "new.tmp";
    const auto taken = temp.path() / "taken";
    write_file(from, text_bytes("new"));
    write_file(taken, text_bytes("old"));
    // A plain POSIX rename would silently replace the file here, so rename_file has to ask for
    // more than that.
    EXPECT_THROW(rename_file(from, taken), IoError);
    EXPECT_EQ(read_file(from), text_bytes("new"));
    EXPECT_EQ(read_file(taken), text_bytes("old"));

    // Folders move too: a folder in a backup's place is moved aside like a file.
    const auto folder = temp.path() / "folder";
    std::filesystem::create_directory(folder);
    EXPECT_THROW(rename_file(folder, taken), IoError);
    // Succeeds only if the refused attempt above left the folder under its old name.
    rename_file(folder, temp.path() / "folder.old");
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "folder.old"));
}

}  // namespace
}  // namespace qd5
