// Whole-file and atomic writes as the file hook sees them: a temporary file's bytes are flushed
// before it takes its final name, the folder is synced after, and a failure at any step leaves
// no temporary file behind and the final name as it was, or, once a replacing move is done,
// holding the new bytes whole.
#include "os/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/errors.h"
#include "os/file.h"
#include "os/file_hook.h"
#include "os/whole_file.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

// Records every operation as "<operation> <name>[ <new name>]" (a folder by its path), and
// throws at the first one of `failing`, if any.
class RecordingHook {
  public:
    explicit RecordingHook(std::optional<FileOperation> failing = std::nullopt)
        : failing_(failing) {
        install_file_hook(
            {[this](const FileEvent& event) { see(event); },
             [this](const FileEvent& event, std::span<const std::uint8_t>, const WriteThrough&) {
                 see(event);
                 return false;
             }});
    }
    ~RecordingHook() { install_file_hook({}); }
    RecordingHook(const RecordingHook&) = delete;
    RecordingHook& operator=(const RecordingHook&) = delete;

    const std::vector<std::string>& events() const { return events_; }

  private:
    void see(const FileEvent& event) {
        std::string line = name_of(event.operation);
        line += ' ';
        line += display_name(event.operation == FileOperation::sync_folder ? event.path
                                                                           : event.path.filename());
        if (!event.to.empty()) {
            line += ' ';
            line += display_name(event.to.filename());
        }
        events_.push_back(line);
        if (event.operation == failing_) {
            failing_.reset();
            throw IoError("injected", IoProblem::device_failure, 0, event.path);
        }
    }

    std::optional<FileOperation> failing_;
    std::vector<std::string> events_;
};

using Writer = std::function<void(const fs::path&, std::span<const std::uint8_t>)>;

struct WriterCase {
    const char* name;
    Writer write;
    bool final_exists_before;
};

const WriterCase writers[] = {
    {"write_file_atomically", write_file_atomically, false},
    {"replace_file_atomically",
     [](const fs::path& path, std::span<const std::uint8_t> data) {
         replace_file_atomically(path, data);
     },
     true},
};

TEST(AtomicFileTest, FlushesTheTemporaryFileBeforeItsRenameThenSyncsTheFolder) {
    for (const WriterCase& writer : writers) {
        SCOPED_TRACE(writer.name);
        TempDir temp;
        const fs::path path = temp.path() / "backup.bin";
        if (writer.final_exists_before) {
            write_file(path, text_bytes("old"));
        }
        std::vector<std::string> events;
        {
            RecordingHook hook;
            writer.write(path, text_bytes("new bytes"));
            events = hook.events();
        }
        std::string folder_synced = "sync_folder ";
        folder_synced += display_name(temp.path());
        const std::vector<std::string> expected = {
            "create backup.bin.tmp", "write backup.bin.tmp", "flush backup.bin.tmp",
            "rename backup.bin.tmp backup.bin", folder_synced};
        EXPECT_EQ(events, expected);
        EXPECT_EQ(read_file(path), text_bytes("new bytes"));
        EXPECT_FALSE(path_exists(temporary_path(path)));
    }
}

TEST(AtomicFileTest, AFailedStepLeavesNoTemporaryFile) {
    for (const WriterCase& writer : writers) {
        for (const FileOperation failing :
             {FileOperation::create, FileOperation::write, FileOperation::flush,
              FileOperation::rename, FileOperation::sync_folder}) {
            std::string trace = writer.name;
            trace += ", failing ";
            trace += name_of(failing);
            SCOPED_TRACE(trace);
            TempDir temp;
            const fs::path path = temp.path() / "backup.bin";
            if (writer.final_exists_before) {
                write_file(path, text_bytes("old"));
            }
            {
                RecordingHook hook(failing);
                EXPECT_THROW(writer.write(path, text_bytes("new bytes")), IoError);
                EXPECT_EQ(hook.events().back(), "remove backup.bin.tmp");
            }
            EXPECT_FALSE(path_exists(temporary_path(path)));
            // The move is on the disk before the folder's sync can fail: a new name is taken
            // back, but a replaced file is gone by then, so the new one stays, whole.
            const bool replaced =
                writer.final_exists_before && failing == FileOperation::sync_folder;
            if (writer.final_exists_before) {
                EXPECT_EQ(read_file(path), text_bytes(replaced ? "new bytes" : "old"));
            } else {
                EXPECT_FALSE(path_exists(path));
            }
        }
    }
}

TEST(AtomicFileTest, AWholeFileIsFlushedAfterItsWrite) {
    TempDir temp;
    const fs::path path = temp.path() / "whole.bin";
    RecordingHook hook;
    write_whole_file(path, text_bytes("bytes"));
    const std::vector<std::string> expected = {"create whole.bin", "write whole.bin",
                                               "flush whole.bin"};
    EXPECT_EQ(hook.events(), expected);
}

}  // namespace
}  // namespace qd5
