#pragma once
// The file layer's hook: every file operation passes it on its way to the operating system, so
// that a test can make any one of them fail, or end the process in the middle of a write, in
// any program without building it differently. Only tests install a hook; the shipped programs
// never do, and then every call here does nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace qd5 {

// `sync_folder` makes the names in a folder durable (created, moved or removed files), after a
// rename; its path is the folder.
enum class FileOperation { open, create, read, write, flush, size, rename, remove, sync_folder };

// The operation's name, for traces and injected errors: "open", ..., "sync_folder".
const char* name_of(FileOperation operation);

struct FileEvent {
    FileOperation operation = FileOperation::open;
    const std::filesystem::path& path;
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    std::filesystem::path to = {};  // a rename's new name
};

using WriteThrough = std::function<void(std::span<const std::uint8_t>)>;

struct FileHook {
    // Before every operation but a write. May throw, and the operation fails with that error.
    std::function<void(const FileEvent&)> before;
    // In place of every write. May throw; or put down other bytes through `write_through` and
    // answer true, and the write counts as done; or answer false, and it happens as asked.
    std::function<bool(const FileEvent&, std::span<const std::uint8_t>, const WriteThrough&)>
        instead_of_write;
    // At every look at a name (look_at_name), which cannot fail: it answers what it finds.
    std::function<void(const std::filesystem::path&)> looked = {};
};

// For the whole process, from now on; an empty hook removes it.
void install_file_hook(FileHook hook);

// The file layer's side.
void file_hook_before(const FileEvent& event);
bool file_hook_instead_of_write(const FileEvent& event, std::span<const std::uint8_t> data,
                                const WriteThrough& write_through);
void file_hook_looked(const std::filesystem::path& path);

}  // namespace qd5
