// The power-cut model the crash sweep relies on: only flushed bytes and synced names survive.
#include "tests/support/power_cut.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/file.h"
#include "os/file_hook.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

// Each file name stands for one case. The three old files are written before the hook is
// installed, so the model takes them as already on the disk.
TEST(PowerCutTest, KeepsOnlyFlushedBytesAndSyncedNames) {
    TempDir temp;
    const fs::path folder = temp.path();
    write_file(folder / "unflushed", text_bytes("old"));
    write_file(folder / "truncated", text_bytes("old"));
    write_file(folder / "removed", text_bytes("old"));

    test_support::PowerCutDisk disk;
    // Both callbacks hold `disk` by reference, so the hook must be gone before `disk` is.
    install_file_hook(
        {[&](const FileEvent& event) { disk.before(event); },
         [&](const FileEvent& event, std::span<const std::uint8_t> data, const WriteThrough&) {
             disk.before_write(event, data);
             return false;
         }});
    {
        File unflushed = File::open_existing(folder / "unflushed");
        unflushed.write_at(0, text_bytes("new"));

        {
            File moved = File::create(folder / "moved.tmp");
            moved.write_at(0, text_bytes("flushed"));
            moved.flush();
            // Starts at offset 7, right after the 7 flushed bytes, and is never flushed: the cut
            // must drop just this tail.
            moved.write_at(7, text_bytes(" and more"));
        }                                                     // Windows moves no open file
        rename_file(folder / "moved.tmp", folder / "moved");  // syncs the folder

        // Must follow the rename: its folder sync would otherwise make this name, and the removal
        // below, permanent. The flush saves bytes, not the name.
        File unsynced = File::create(folder / "unsynced");
        unsynced.write_at(0, text_bytes("flushed"));
        unsynced.flush();
        File truncated = File::create(folder / "truncated");
        remove_file(folder / "removed");
    }
    // Recorded after the files are closed, which shows that closing does not count as flushing.
    disk.record_power_cut(folder / "record");
    install_file_hook({});
    test_support::apply_power_cut(folder / "record");

    EXPECT_EQ(read_file(folder / "unflushed"), text_bytes("old"));
    EXPECT_EQ(read_file(folder / "moved"), text_bytes("flushed"));
    EXPECT_FALSE(fs::exists(folder / "moved.tmp"));
    EXPECT_FALSE(fs::exists(folder / "unsynced"));
    // Creating over an existing name empties it at once in this model, with no flush needed.
    EXPECT_TRUE(read_file(folder / "truncated").empty());
    EXPECT_EQ(read_file(folder / "removed"), text_bytes("old"));
}

}  // namespace
}  // namespace qd5
