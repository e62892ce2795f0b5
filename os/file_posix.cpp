// The file layer on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/errors.h"
#include "os/file.h"
#include "os/file_posix.h"

namespace qd5 {

namespace {

// The choice steers the callers in File: access_denied makes open_for_update fall back to reading
// only, and lets create and rename_file blame the folder. EROFS counts as such, so a file on a
// read-only file system still opens through open_for_update.
IoProblem classify(int error) {
    switch (error) {
        case EBUSY:
        case ETXTBSY:
        case EWOULDBLOCK:
            return IoProblem::in_use;
        case EACCES:
        case EPERM:
        case EROFS:
            return IoProblem::access_denied;
        case EISDIR:
            return IoProblem::not_a_file;
        case ENOSPC:
        case EDQUOT:
            return IoProblem::disk_full;
        case EIO:
            return IoProblem::device_failure;
        default:
            return IoProblem::other;
    }
}

std::string os_error_text(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + display_name(path) + ": " + std::system_category().message(error) +
           " (errno " + std::to_string(error) + ")";
}

[[noreturn]] void throw_os_error(const std::string& what, const std::filesystem::path& path,
                                 std::source_location where = std::source_location::current()) {
    // Taken before the message is built, since library calls on the way may change errno.
    const int error = errno;
    throw IoError(os_error_text(what, path, error), classify(error), error, path, where);
}

// Only our own programs take this lock, so its refusal means another run of ours holds the file.
[[noreturn]] void throw_lock_error(const std::filesystem::path& path,
                                   std::source_location where = std::source_location::current()) {
    const int error = errno;
    if (error != EWOULDBLOCK) {
        throw_os_error("cannot lock", path, where);
    }
    throw IoError(os_error_text("cannot lock", path, error), IoProblem::held_by_our_other_run,
                  error, path, where);
}

int fd_of(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// rename(2) would silently replace an existing file; RENAME_NOREPLACE refuses instead. Kernels
// and file systems without it say EINVAL or ENOSYS, and get move_by_link.
void move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    // A taken `to` gives EEXIST, which is thrown here without trying the fallback.
    if (errno != EINVAL && errno != ENOSYS) {
        throw_os_error("cannot rename " + display_name(from) + " to", to);
    }
    posix::move_by_link(from, to);
}

}  // namespace

// link(2) fails with EEXIST when `to` is taken, so this way never replaces a file either. Linking
// before unlinking means the file has a name at every moment; for a short while it has both.
void posix::move_by_link(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        throw_os_error("cannot rename " + display_name(from) + " to", to);
    }
    if (::unlink(from.c_str()) != 0) {
        throw_os_error("cannot remove", from);
    }
}

// Access::read asks for the same exclusive lock as Access::read_write, since flock on a local file
// system needs no write access. O_CLOEXEC keeps the descriptor, and the lock tied to it, out of
// programs this one starts.
File File::native_open_existing(const std::filesystem::path& path, Access access) {
    const int fd = ::open(path.c_str(), (access == Access::read ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        throw_os_error("cannot open", path);
    }
    // From here the File owns the descriptor, so a throw below closes it.
    File file(path, fd);
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        throw_lock_error(path);
    }
    return file;
}

// Takes no lock, and flock is only advisory, so this works while another run has the file open for
// writing.
File File::native_open_for_reading(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw_os_error("cannot open", path);
    }
    File file(path, fd);
    // Unlike opening for writing, opening a folder for reading succeeds.
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw_os_error("cannot inspect", path);
    }
    if (S_ISDIR(status.st_mode)) {
        // fstat succeeded, so errno is set by hand for throw_os_error to read; EISDIR becomes
        // IoProblem::not_a_file, as when a folder is opened for writing.
        errno = EISDIR;
        throw_os_error("cannot open", path);
    }
    return file;
}

// The descriptor is write-only, so reading through this File fails with EBADF. The mode 0644
// counts only for a new file; an old one keeps its permissions.
File File::native_create(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw_os_error("cannot create", path);
    }
    return File(path, fd);
}

File::~File() {
    if (handle_ >= 0) {
        ::close(fd_of(handle_));
    }
}

// pread may deliver less than asked, so it is repeated until `out` is full or it returns 0 at the
// end of the file. For 100 bytes at position 50 of a 120-byte file, the first call gets 70, the
// next, at 120, gets 0, and 70 is returned; read_at turns that into ShortReadError.
std::size_t File::native_read_some_at(std::uint64_t position, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(fd_of(handle_), out.data() + done, out.size() - done,
                                    static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw_os_error("cannot read at position " + std::to_string(position + done) + " of",
                           path_);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// A short write is continued where it stopped. If only 60 of 100 bytes at position 0 fit on the
// disk, the next pwrite fails with ENOSPC and the error names position 60; the 60 bytes stay in
// the file.
void File::native_write_at(std::uint64_t position, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::pwrite(fd_of(handle_), data.data() + done, data.size() - done,
                                     static_cast<off_t>(position + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put == 0) {
            errno = EIO;  // a write that makes no progress would loop for ever
        }
        if (put <= 0) {
            throw_os_error("cannot write at position " + std::to_string(position + done) + " of",
                           path_);
        }
        done += static_cast<std::size_t>(put);
    }
}

// Covers the file's contents and size, not its name in the folder: that takes native_sync_folder.
void File::native_flush() {
    if (::fsync(fd_of(handle_)) != 0) {
        throw_os_error("cannot flush", path_);
    }
}

std::uint64_t File::native_size() {
    struct stat info {};
    if (::fstat(fd_of(handle_), &info) != 0) {
        throw_os_error("cannot get the size of", path_);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

void File::native_rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    move_without_replacing(from, to);
}

// Unlike native_rename this replaces `to`, atomically; across file systems it fails with EXDEV and
// both files stay.
void File::native_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw_os_error("cannot rename " + display_name(from) + " to", to);
    }
}

void File::native_remove(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw_os_error("cannot remove", path);
    }
}

void File::native_sync_folder(const std::filesystem::path& folder) {
    // Read access is enough for fsync, and a folder cannot be opened for writing.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw_os_error("cannot open the folder", folder);
    }
    const int synced = ::fsync(fd);
    // Saved because close may overwrite errno, from which throw_os_error takes the cause.
    const int error = errno;
    ::close(fd);
    if (synced != 0) {
        errno = error;
        throw_os_error("cannot flush the folder", folder);
    }
}

}  // namespace qd5
