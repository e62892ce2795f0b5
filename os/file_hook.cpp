/*
 * Keeps one hook for the whole process and puts it in the path of file operations. Each call looks
 * up the single static FileHook and runs its function only when one is set, so an empty hook
 * changes nothing. An exception the hook throws passes straight on to the file operation that
 * called. Nothing here locks, so a hook belongs in place before other threads use files.
 */
#include "os/file_hook.h"

#include <utility>

namespace qd5 {

namespace {

FileHook& installed_hook() {
    static FileHook hook;
    return hook;
}

}  // namespace

void install_file_hook(FileHook hook) {
    installed_hook() = std::move(hook);
}

void file_hook_before(const FileEvent& event) {
    if (const auto& before = installed_hook().before) {
        before(event);
    }
}

bool file_hook_instead_of_write(const FileEvent& event, std::span<const std::uint8_t> data,
                                const WriteThrough& write_through) {
    const auto& instead = installed_hook().instead_of_write;
    // With no function set this is false, and the caller writes the data itself.
    return instead && instead(event, data, write_through);
}

void file_hook_looked(const std::filesystem::path& path) {
    if (const auto& looked = installed_hook().looked) {
        looked(path);
    }
}

const char* name_of(FileOperation operation) {
    switch (operation) {
        case FileOperation::open:
            return "open";
        case FileOperation::create:
            return "create";
        case FileOperation::read:
            return "read";
        case FileOperation::write:
            return "write";
        case FileOperation::flush:
            return "flush";
        case FileOperation::size:
            return "size";
        case FileOperation::rename:
            return "rename";
        case FileOperation::remove:
            return "remove";
        case FileOperation::sync_folder:
            return "sync_folder";
    }
    return "?";
}

}  // namespace qd5
