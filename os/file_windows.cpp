// The file layer on Windows: wide-character paths, 64-bit positions through OVERLAPPED, and
// the OS's own error text (in the user's language) as UTF-8.
#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "base/errors.h"
#include "os/file.h"
#include "os/windows_text.h"

// ntdll's record of the last call's own status, which GetLastError() folds into fewer codes.
extern "C" __declspec(dllimport) LONG NTAPI RtlGetLastNtStatus();

namespace qd5 {

namespace {

constexpr LONG status_delete_pending = static_cast<LONG>(0xC0000056);

// GetLastError(), except that a file still being deleted (another program's handle keeps it a
// moment longer) is told apart from a real "access denied".
DWORD last_error() {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && RtlGetLastNtStatus() == status_delete_pending) {
        return ERROR_DELETE_PENDING;
    }
    return error;
}

// What an antivirus, a cloud-sync client or an indexer that looks at a file for a moment causes.
bool is_transient(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_DELETE_PENDING;
}

IoProblem classify(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_DELETE_PENDING:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return IoProblem::in_use;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return IoProblem::access_denied;
        case ERROR_DIRECTORY:
            return IoProblem::not_a_file;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return IoProblem::disk_full;
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_NOT_CONNECTED:
            return IoProblem::device_failure;
        default:
            return IoProblem::other;
    }
}

// `error` is last_error(), taken before anything else runs: building the message may call into
// the system and change it.
[[noreturn]] void throw_os_error(const std::string& what, const std::filesystem::path& path,
                                 DWORD error,
                                 std::source_location where = std::source_location::current()) {
    const std::string message = what + " " + display_name(path) + ": " + windows_error_text(error) +
                                " (Windows error " + std::to_string(error) + ")";
    if (is_transient(error)) {
        throw TransientIoError(message, classify(error), error, path, where);
    }
    throw IoError(message, classify(error), error, path, where);
}

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

OVERLAPPED at_position(std::uint64_t position) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(position);
    overlapped.OffsetHigh = static_cast<DWORD>(position >> 32);
    return overlapped;
}

// ReadFile and WriteFile take a DWORD length; bigger transfers go in pieces.
constexpr std::size_t max_chunk = 1u << 30;

// A folder where a file is opened, created or replaced answers "access denied"; POSIX says what
// it really is, and so do we.
DWORD folder_told_apart(DWORD error, const std::filesystem::path& path) {
    std::error_code ignored;
    if (error == ERROR_ACCESS_DENIED && std::filesystem::is_directory(path, ignored)) {
        return ERROR_DIRECTORY;
    }
    return error;
}

HANDLE open_existing_handle(const std::filesystem::path& path, DWORD access, DWORD sharing) {
    HANDLE handle = CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = last_error();
        throw_os_error("cannot open", path, folder_told_apart(error, path));
    }
    return handle;
}

}  // namespace

File File::native_open_existing(const std::filesystem::path& path, Access access) {
    // Others may read while we work, but nobody may write the archive under us.
    HANDLE handle = open_existing_handle(
        path, access == Access::read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ);
    return File(path, reinterpret_cast<std::intptr_t>(handle));
}

File File::native_open_for_reading(const std::filesystem::path& path) {
    HANDLE handle = open_existing_handle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    return File(path, reinterpret_cast<std::intptr_t>(handle));
}

File File::native_create(const std::filesystem::path& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = last_error();
        throw_os_error("cannot create", path, folder_told_apart(error, path));
    }
    return File(path, reinterpret_cast<std::intptr_t>(handle));
}

File::~File() {
    if (handle_ != -1) {
        CloseHandle(handle_of(handle_));
    }
}

std::size_t File::native_read_some_at(std::uint64_t position, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const auto chunk = static_cast<DWORD>(std::min(out.size() - done, max_chunk));
        OVERLAPPED overlapped = at_position(position + done);
        DWORD got = 0;
        if (!ReadFile(handle_of(handle_), out.data() + done, chunk, &got, &overlapped)) {
            const DWORD error = last_error();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            throw_os_error("cannot read at position " + std::to_string(position + done) + " of",
                           path_, error);
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

void File::native_write_at(std::uint64_t position, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const auto chunk = static_cast<DWORD>(std::min(data.size() - done, max_chunk));
        OVERLAPPED overlapped = at_position(position + done);
        DWORD put = 0;
        if (!WriteFile(handle_of(handle_), data.data() + done, chunk, &put, &overlapped)) {
            const DWORD error = last_error();
            throw_os_error("cannot write at position " + std::to_string(position + done) + " of",
                           path_, error);
        }
        if (put == 0) {
            throw_os_error("cannot write at position " + std::to_string(position + done) + " of",
                           path_, ERROR_WRITE_FAULT);
        }
        done += put;
    }
}

void File::native_flush() {
    if (!FlushFileBuffers(handle_of(handle_))) {
        const DWORD error = last_error();
        throw_os_error("cannot flush", path_, error);
    }
}

std::uint64_t File::native_size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(handle_), &size)) {
        const DWORD error = last_error();
        throw_os_error("cannot get the size of", path_, error);
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the final name is taken.
void File::native_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = last_error();
        throw_os_error("cannot rename " + display_name(from) + " to", to, error);
    }
}

void File::native_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = last_error();
        throw_os_error("cannot rename " + display_name(from) + " to", to,
                       folder_told_apart(error, to));
    }
}

void File::native_remove(const std::filesystem::path& path) {
    if (!DeleteFileW(path.c_str())) {
        const DWORD error = last_error();
        // A missing folder on the way frees the name as surely as a missing file.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            throw_os_error("cannot remove", path, error);
        }
    }
}

// MOVEFILE_WRITE_THROUGH has already waited until the move was on the disk.
void File::native_sync_folder(const std::filesystem::path&) {}

}  // namespace qd5
