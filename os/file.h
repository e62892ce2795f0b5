#pragma once
// Files at 64-bit positions, the same on every platform. Each failure throws: an OS failure
// as IoError with the OS's own text, a read that finds fewer bytes than asked as ShortReadError.
// Only file_posix.cpp and file_windows.cpp know which operating system they run on.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>

namespace qd5 {

// Renaming, replacing, removing and opening for writing make this many attempts, about a second
// apart in all, while each fails with a TransientIoError; the last one's error goes on.
inline constexpr int attempts_at_transient_errors = 7;

class File {
  public:
    // An existing file, for reading and writing; never created, never truncated. Other programs
    // may read it meanwhile but not write it (a sharing mode on Windows); on POSIX an exclusive
    // advisory lock keeps a second run of ours out, which then fails as "in use".
    static File open_existing(const std::filesystem::path& path);
    // As open_existing, except where writing the file is denied (IoProblem::access_denied): then
    // it is open for reading only, other writers still kept out, and its first write throws what
    // opening it for writing threw. A run that finds nothing to change needs no right to change
    // anything.
    static File open_for_update(const std::filesystem::path& path);
    // An existing file, for reading only; others may read and write it meanwhile.
    static File open_for_reading(const std::filesystem::path& path);
    // A new file for writing; an old file of the same name is truncated.
    static File create(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Reads up to out.size() bytes at `position`; fewer only at the end of the file.
    std::size_t read_some_at(std::uint64_t position, std::span<std::uint8_t> out);
    // Reads exactly out.size() bytes at `position`, or throws ShortReadError.
    void read_at(std::uint64_t position, std::span<std::uint8_t> out);
    void write_at(std::uint64_t position, std::span<const std::uint8_t> data);
    // Throws what opening for writing threw, for a file open_for_update could open for reading
    // only.
    void require_writable() const;
    // Pushes what was written to stable storage.
    void flush();
    std::uint64_t size();

    const std::filesystem::path& path() const { return path_; }

  private:
    File(std::filesystem::path path, std::intptr_t handle)
        : path_(std::move(path)), handle_(handle) {}

    // Opened for reading and writing, or for reading only (open_for_update): both share and lock
    // the file the same way.
    enum class Access { read_write, read };

    // The operating system's half, in file_posix.cpp or file_windows.cpp; the public calls in
    // file.cpp pass through the test builds' fault seam first.
    static File native_open_existing(const std::filesystem::path& path, Access access);
    static File native_open_for_reading(const std::filesystem::path& path);
    static File native_create(const std::filesystem::path& path);
    std::size_t native_read_some_at(std::uint64_t position, std::span<std::uint8_t> out);
    void native_write_at(std::uint64_t position, std::span<const std::uint8_t> data);
    void native_flush();
    std::uint64_t native_size();
    static void native_rename(const std::filesystem::path& from, const std::filesystem::path& to);
    static void native_replace(const std::filesystem::path& from, const std::filesystem::path& to);
    static void native_remove(const std::filesystem::path& path);
    static void native_sync_folder(const std::filesystem::path& folder);
    // Makes a move to `to` durable: the folder holding the new name goes to the disk.
    static void sync_folder_of(const std::filesystem::path& to);
    friend void rename_file(const std::filesystem::path& from, const std::filesystem::path& to);
    friend void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
    friend void remove_file(const std::filesystem::path& path);

    std::filesystem::path path_;
    std::intptr_t handle_;             // a file descriptor or a Windows HANDLE
    std::exception_ptr write_denied_;  // open for reading only: what opening for writing threw
};

// What bears a name: nothing, a regular file (or a link to one), a folder (or a link to one), or
// anything else, a link to nothing and a name that cannot be inspected among them.
enum class NameKind { free, file, folder, other };

struct NameLook {
    NameKind kind = NameKind::free;
    std::uint64_t size = 0;  // a file's
};

// What bears the name, in one look. A name that cannot be inspected counts as taken: opening it
// then reports why.
NameLook look_at_name(const std::filesystem::path& path);

// Whether anything at all (file, folder, link) bears this name.
bool path_exists(const std::filesystem::path& path);

// Whether the name is taken by a regular file (or a link to one).
bool is_file(const std::filesystem::path& path);

// When the name is a symbolic link to nothing: where it points, made absolute.
std::optional<std::filesystem::path> broken_link_target(const std::filesystem::path& path);

// Moves a finished file to its final name and makes the move durable. Never replaces anything:
// when the final name is taken, it fails and both stay as they were. A refusal is the folder's
// (IoProblem::folder_denied, about the new name); any other failure is about the file moved.
void rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves a finished file over the file `to`, in one step, and makes the move durable. When it
// throws, `to` holds the old file or the new one, whole: the old one when the move failed, the
// new one when only the folder's sync after it failed (the old file is gone then, and a power cut
// may still bring it back). A caller may promise no more than that.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file; a name that is already free is not an error.
void remove_file(const std::filesystem::path& path);

// A path as UTF-8 text for messages, whatever the platform's native form.
std::string display_name(const std::filesystem::path& path);

}  // namespace qd5
