// What a run looks at and reads once: each program looks at the backups beside the archive once,
// and the judgement, the evidence and the backup step work from that one look, so no two of them
// can see different folders; a restore reads the archive's front part once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "archive/header.h"
#include "archive_tool/archive_builder.h"
#include "installer/install.h"
#include "os/file.h"
#include "os/file_hook.h"
#include "patch/backup_paths.h"
#include "patch/game_files.h"
#include "restore/restore.h"
#include "tests/support/restorable_archive.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::text_bytes;
using test_support::write_file;

// How often each name was looked at while `run` ran, its output kept off the test's.
std::map<std::string, int> looks_during(const std::function<void()>& run) {
    std::map<std::string, int> looks;
    FileHook counting;
    counting.looked = [&](const fs::path& path) { ++looks[display_name(path)]; };
    install_file_hook(std::move(counting));
    testing::internal::CaptureStdout();
    run();
    testing::internal::GetCapturedStdout();
    install_file_hook({});
    return looks;
}

TEST(BackupsLook, EachRunLooksAtEveryBackupNameOnce) {
    const struct {
        const char* name;
        // Makes the folder the run finds, beside an archive as built.
        std::function<void(const fs::path& archive)> before;
        std::function<void(const fs::path& archive)> run;
    } cases[] = {
        {"a first run beside another game's pair, a kept one and a temporary file",
         [](const fs::path& archive) {
             for (const BackupPair& pair : {main_backups(archive), kept_backups(archive, 1)}) {
                 write_file(pair.front, text_bytes("an older game's front part"));
                 write_file(pair.slots, text_bytes("an older game's slots"));
             }
             write_file(fs::path(main_backups(archive).slots) += ".tmp", text_bytes("cut off"));
         },
         [](const fs::path& archive) { install_patch(archive); }},
        {"a first run finishing a move aside cut off between its renames",
         [](const fs::path& archive) {
             write_file(kept_backups(archive, 1).front, text_bytes("an older game's front part"));
             write_file(main_backups(archive).slots, text_bytes("an older game's slots"));
         },
         [](const fs::path& archive) { install_patch(archive); }},
        {"a repeat run", [](const fs::path& archive) { install_patch(archive); },
         [](const fs::path& archive) { install_patch(archive); }},
        {"a restore", [](const fs::path& archive) { install_patch(archive); },
         [](const fs::path& archive) { restore_archive(archive); }},
        {"a restore without a slot backup, which only the archive can speak for",
         [](const fs::path& archive) {
             install_patch(archive);
             fs::remove(main_backups(archive).slots);
         },
         [](const fs::path& archive) { restore_archive(archive); }},
    };
    for (const auto& c : cases) {
        const test_support::TempDir dir;
        const fs::path archive = dir.path() / archive_name;
        write_file(archive, synthetic::build_archive(test_support::restorable_recipe()).bytes);
        looks_during([&] { c.before(archive); });

        const std::map<std::string, int> looks = looks_during([&] { c.run(archive); });
        for (const fs::path& backup : {main_backups(archive).front, main_backups(archive).slots}) {
            EXPECT_TRUE(looks.contains(display_name(backup))) << c.name << ": " << backup;
        }
        for (const auto& [name, count] : looks) {
            EXPECT_EQ(count, 1) << c.name << ": " << name;
        }
    }
}

// The bytes of [position, position + size) before `end`.
std::uint64_t bytes_before(std::uint64_t end, std::uint64_t position, std::uint64_t size) {
    return position < end ? std::min(size, end - position) : 0;
}

// The judgement, the write-back and the read-back work on the front part as the run first read it:
// beyond that read and the header's fields before it, only what was written is read back.
TEST(RestoreReads, TheArchivesFrontPartOnceAndThenWhatItWrote) {
    const test_support::TempDir dir;
    const fs::path archive = dir.path() / archive_name;
    const synthetic::BuiltArchive built =
        synthetic::build_archive(test_support::restorable_recipe());
    write_file(archive, built.bytes);
    looks_during([&] { install_patch(archive); });

    std::uint64_t read = 0;
    std::uint64_t written = 0;
    FileHook counting;
    counting.before = [&](const FileEvent& event) {
        if (event.operation == FileOperation::read && event.path == archive) {
            read += bytes_before(built.data_pos, event.position, event.size);
        }
    };
    counting.instead_of_write = [&](const FileEvent& event, std::span<const std::uint8_t> data,
                                    const WriteThrough&) {
        if (event.path == archive) {
            written += bytes_before(built.data_pos, event.position, data.size());
        }
        return false;
    };
    install_file_hook(std::move(counting));
    testing::internal::CaptureStdout();
    const bool restored = restore_archive(archive);
    testing::internal::GetCapturedStdout();
    install_file_hook({});

    ASSERT_TRUE(restored);
    EXPECT_EQ(test_support::read_file(archive), built.bytes);
    EXPECT_GT(written, 0u);
    EXPECT_GE(read, built.data_pos + written);
    EXPECT_LE(read, built.data_pos + header_size + written);
}

}  // namespace
}  // namespace qd5
