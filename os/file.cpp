// The platform-neutral half of the file layer. Every operation passes the file hook on its way to
// the platform's half; unless a test installed one, the hook does nothing.
#include "os/file.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "base/errors.h"
#include "os/file_hook.h"

namespace qd5 {

namespace {

using std::chrono_literals::operator""ms;

// Another program that has just opened a file we wrote lets go of it within moments; the waits
// grow, and add up to about a second, as SQLite's and git for Windows' do.
constexpr std::array<std::chrono::milliseconds, attempts_at_transient_errors - 1>
    waits_after_transient_errors = {25ms, 50ms, 100ms, 200ms, 300ms, 350ms};

// `operation`, passing the hook at each attempt, tried again after a transient failure.
template <typename Operation>
auto retried(const FileEvent& event, const Operation& operation) -> decltype(operation()) {
    for (const std::chrono::milliseconds wait : waits_after_transient_errors) {
        try {
            file_hook_before(event);
            return operation();
        } catch (const TransientIoError&) {
            std::this_thread::sleep_for(wait);
        }
    }
    file_hook_before(event);
    return operation();
}

}  // namespace

File File::open_existing(const std::filesystem::path& path) {
    return retried({FileOperation::open, path},
                   [&] { return native_open_existing(path, Access::read_write); });
}

File File::open_for_update(const std::filesystem::path& path) {
    try {
        return open_existing(path);
    } catch (const IoError& error) {
        if (error.problem() != IoProblem::access_denied) {
            throw;
        }
        File file = retried({FileOperation::open, path},
                            [&] { return native_open_existing(path, Access::read); });
        file.write_denied_ = std::current_exception();
        return file;
    }
}

File File::open_for_reading(const std::filesystem::path& path) {
    file_hook_before({FileOperation::open, path});
    return native_open_for_reading(path);
}

File File::create(const std::filesystem::path& path) {
    try {
        return retried({FileOperation::create, path}, [&] { return native_create(path); });
    } catch (const IoError& error) {
        // Refused a name no file holds: it is the folder that cannot be written, which calls for
        // other advice than a read-only file.
        if (error.problem() != IoProblem::access_denied || is_file(path)) {
            throw;
        }
        throw IoError(error.what(), IoProblem::folder_denied, error.os_code(), path, error.where());
    }
}

std::size_t File::read_some_at(std::uint64_t position, std::span<std::uint8_t> out) {
    file_hook_before({FileOperation::read, path_, position, out.size()});
    return native_read_some_at(position, out);
}

void File::require_writable() const {
    if (write_denied_) {
        std::rethrow_exception(write_denied_);
    }
}

void File::write_at(std::uint64_t position, std::span<const std::uint8_t> data) {
    require_writable();
    const bool taken_over = file_hook_instead_of_write(
        {FileOperation::write, path_, position, data.size()}, data,
        [&](std::span<const std::uint8_t> instead) { native_write_at(position, instead); });
    if (!taken_over) {
        native_write_at(position, data);
    }
}

void File::flush() {
    file_hook_before({FileOperation::flush, path_});
    native_flush();
}

std::uint64_t File::size() {
    file_hook_before({FileOperation::size, path_});
    return native_size();
}

void rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    try {
        retried({FileOperation::rename, from, 0, 0, to}, [&] { File::native_rename(from, to); });
        try {
            File::sync_folder_of(to);
        } catch (...) {
            // Callers take a failed rename for one that never happened: the move is taken back.
            try {
                File::native_rename(to, from);
            } catch (...) {
            }
            throw;
        }
    } catch (const IoError& error) {
        // A refused rename is the folder refusing the new name; any other failure is the moved
        // file's (held open by another program, say), so that is the file the player is told of.
        const bool folder_refused = error.problem() == IoProblem::access_denied;
        throw IoError(error.what(), folder_refused ? IoProblem::folder_denied : error.problem(),
                      error.os_code(), folder_refused ? to : from, error.where());
    }
}

void replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    retried({FileOperation::rename, from, 0, 0, to}, [&] { File::native_replace(from, to); });
    File::sync_folder_of(to);
}

void remove_file(const std::filesystem::path& path) {
    retried({FileOperation::remove, path}, [&] { File::native_remove(path); });
}

void File::sync_folder_of(const std::filesystem::path& to) {
    const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
    file_hook_before({FileOperation::sync_folder, folder});
    native_sync_folder(folder);
}

File::File(File&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(other.handle_),
      write_denied_(std::move(other.write_denied_)) {
    other.handle_ = -1;
}

void File::read_at(std::uint64_t position, std::span<std::uint8_t> out) {
    const std::size_t got = read_some_at(position, out);
    if (got != out.size()) {
        throw ShortReadError("file " + display_name(path_) + " ends early: wanted " +
                             std::to_string(out.size()) + " bytes at position " +
                             std::to_string(position) + ", got " + std::to_string(got));
    }
}

NameLook look_at_name(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    file_hook_looked(path);
    std::error_code error;
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found) {
        return {};
    }
    switch (fs::status(path, error).type()) {
        case fs::file_type::regular: {
            const std::uintmax_t size = fs::file_size(path, error);
            return {NameKind::file, error ? 0 : size};
        }
        case fs::file_type::directory:
            return {NameKind::folder};
        default:
            return {NameKind::other};
    }
}

bool path_exists(const std::filesystem::path& path) {
    return look_at_name(path).kind != NameKind::free;
}

bool is_file(const std::filesystem::path& path) {
    return look_at_name(path).kind == NameKind::file;
}

std::optional<std::filesystem::path> broken_link_target(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)) ||
        std::filesystem::status(path, error).type() != std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) {
        return std::nullopt;
    }
    // A relative target is relative to the link's folder.
    return (std::filesystem::absolute(path, error).parent_path() / target).lexically_normal();
}

std::string display_name(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace qd5
