#pragma once
// Test builds only: a plan that makes one file operation fail, or kills the process in the
// middle of a write, so the tests can show that no fault loses a player's archive. The plan is
// read once from the environment variable QD5_FAULT_PLAN:
//   count            inject nothing, only trace
//   fail:N[:kind]    operation N throws an IoError; kind is in_use, access_denied, disk_full or
//                    device_failure (the default)
//   crash:N[:k]      the process dies at operation N, a write after its first k bytes (default 0)
// Operations are counted from 1 over the whole run; every one is traced to standard error as
// "[fault seam] <N> <operation> <position> <size> <file name>".
// Only archive_with_faults defines QD5_FAULT_SEAM; everywhere else these calls are empty and
// compile to nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qd5::fault_seam {

enum class Operation { open, create, read, write, flush, size, rename, remove };

// The exit status of a planned crash, so a test can tell it from any other ending.
inline constexpr int crash_exit_status = 86;

#ifdef QD5_FAULT_SEAM

// Counts the operation; throws the planned IoError or dies when its turn has come.
void check(Operation operation, const std::filesystem::path& path, std::uint64_t position = 0,
           std::uint64_t size = 0);

// Counts a write of `size` bytes. When it is the planned crash: how many of its bytes are to
// reach the file before crash().
std::optional<std::size_t> torn_length(const std::filesystem::path& path, std::uint64_t position,
                                       std::size_t size);

// Ends the process at once: no destructors, no flushing of buffers.
[[noreturn]] void crash();

// Counts a write; when it is the planned crash, `write_first(k)` puts down its first k bytes and
// the process ends.
template <class WriteFirst>
void check_write(const std::filesystem::path& path, std::uint64_t position, std::size_t size,
                 WriteFirst write_first) {
    if (const std::optional<std::size_t> torn = torn_length(path, position, size)) {
        write_first(*torn);
        crash();
    }
}

#else

inline void check(Operation, const std::filesystem::path&, std::uint64_t = 0, std::uint64_t = 0) {}

template <class WriteFirst>
void check_write(const std::filesystem::path&, std::uint64_t, std::size_t, WriteFirst) {}

#endif

}  // namespace qd5::fault_seam
