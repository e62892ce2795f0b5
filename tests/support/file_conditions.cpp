/*
 * Puts files into the states the tests need, with one implementation for Windows and one for POSIX
 * systems behind the same functions. write_sparse_file() builds on create_sparse_file() and
 * make_read_only() on set_read_only(), so the shared code at the end needs no platform test.
 */
#include "tests/support/file_conditions.h"

#include <stdexcept>
#include <string>

#include "base/errors.h"
#include "os/file.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <sys/stat.h>
#endif

namespace qd5::test_support {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
    throw std::runtime_error(what + " " + display_name(path));
}

}  // namespace

#ifdef _WIN32

void create_sparse_file(const std::filesystem::path& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail("cannot create", path);
    }
    DWORD returned = 0;
    const bool sparse =
        DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    // Closed before the result is checked, as fail() throws and would leave the handle open.
    CloseHandle(handle);
    if (!sparse) {
        fail("cannot mark sparse", path);
    }
}

namespace {

void set_read_only(const std::filesystem::path& path) {
    if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) {
        fail("cannot set the read-only attribute of", path);
    }
}

}  // namespace

// While this handle is open, another open that asks for write access fails with a sharing
// violation.
FileHolder::FileHolder(const std::filesystem::path& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) {
        fail("cannot hold open", path);
    }
}

FileHolder::~FileHolder() {
    CloseHandle(handle_);
}

#else

void create_sparse_file(const std::filesystem::path& path) {
    File::create(path);
}

namespace {

void set_read_only(const std::filesystem::path& path) {
    if (::chmod(path.c_str(), 0444) != 0) {
        fail("cannot make read-only", path);
    }
}

}  // namespace

#endif

void write_sparse_file(const std::filesystem::path& path, std::span<const std::uint8_t> start,
                       std::uint64_t size) {
    create_sparse_file(path);
    File file = File::open_existing(path);
    file.write_at(0, start);
    const std::uint8_t last = 0;
    // One zero byte at the last position sets the length without writing the gap. `size` has to be
    // larger than `start`, or this byte overwrites its end: with 100 bytes and a size of 100 it
    // would replace the byte at 99.
    file.write_at(size - 1, {&last, 1});
}

bool make_read_only(const std::filesystem::path& path) {
    set_read_only(path);
    // Tried and not assumed, as permission bits do not bind root.
    try {
        File::open_existing(path);
        return false;
    } catch (const IoError&) {
        return true;
    }
}

}  // namespace qd5::test_support
