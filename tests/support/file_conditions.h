#pragma once
// Conditions a player's file can be in that plain writes cannot make: sparse, read-only, held
// open by another program. Every platform difference of the tests' own file handling is here.
// Free of GoogleTest; failures throw std::runtime_error.

#include <cstdint>
#include <filesystem>
#include <span>

namespace qd5::test_support {

// An empty file the file system may keep sparse, so that a write at 5 GiB costs no disk space.
// Linux file systems do that by themselves; NTFS has to be asked.
void create_sparse_file(const std::filesystem::path& path);

// A sparse file of `size` bytes that starts with `start`: an archive whose header claims
// gigabytes, at the cost of a few blocks of disk.
void write_sparse_file(const std::filesystem::path& path, std::span<const std::uint8_t> start,
                       std::uint64_t size);

// Sets the file read-only the platform's way: no write permission bits, or the Windows
// read-only attribute. True when that keeps this process from opening it for writing; root
// writes anyway, on Linux and under wine.
bool make_read_only(const std::filesystem::path& path);

#ifdef _WIN32
// The file held open for reading by this process, sharing reading only, as a running game
// holds its archive. POSIX has no such lock: there another program's handle blocks nothing.
class FileHolder {
  public:
    explicit FileHolder(const std::filesystem::path& path);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

  private:
    void* handle_;
};
#endif

}  // namespace qd5::test_support
