#pragma once
// Test builds only: a plan that makes one file operation fail, or kills the process in the
// middle of a write, so the tests can show that no fault loses a player's archive. The plan is
// read once from the environment variable QD5_FAULT_PLAN:
//   count            inject nothing, only trace
//   fail:N[:kind]    operation N throws an IoError; kind is in_use, access_denied, disk_full or
//                    device_failure (the default)
//   crash:N[:k]      the process dies at operation N, a write after its first k bytes (default 0)
//   corrupt:N        operation N, a write, reports success but lands with its middle byte
//                    changed: a disk that does not keep what it was given
// Operations are counted from 1 over the whole run; every one is traced to standard error as
// "[fault seam] <N> <operation> <position> <size> <file name>".
// Only archive_with_faults defines QD5_FAULT_SEAM; everywhere else these calls are empty and
// compile to nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace qd5::fault_seam {

enum class Operation { open, create, read, write, flush, size, rename, remove };

// The exit status of a planned crash, so a test can tell it from any other ending.
inline constexpr int crash_exit_status = 86;

#ifdef QD5_FAULT_SEAM

// Counts the operation; throws the planned IoError or dies when its turn has come.
void check(Operation operation, const std::filesystem::path& path, std::uint64_t position = 0,
           std::uint64_t size = 0);

// What a planned fault does to a write instead of letting it through.
struct WriteFault {
    bool crash_after = false;  // put down `bytes`, then crash()
    std::vector<std::uint8_t> bytes;
};

// Counts a write of `data`; throws the planned IoError when its turn has come, or says what to
// write in its place.
std::optional<WriteFault> write_fault(const std::filesystem::path& path, std::uint64_t position,
                                      std::span<const std::uint8_t> data);

// Ends the process at once: no destructors, no flushing of buffers.
[[noreturn]] void crash();

// Counts a write; when a planned fault takes it over, `write(bytes)` puts down what the fault
// says instead. True when the caller's own write is not to happen.
template <class Write>
bool check_write(const std::filesystem::path& path, std::uint64_t position,
                 std::span<const std::uint8_t> data, Write write) {
    const std::optional<WriteFault> fault = write_fault(path, position, data);
    if (!fault) {
        return false;
    }
    write(std::span<const std::uint8_t>(fault->bytes));
    if (fault->crash_after) {
        crash();
    }
    return true;
}

#else

inline void check(Operation, const std::filesystem::path&, std::uint64_t = 0, std::uint64_t = 0) {}

template <class Write>
bool check_write(const std::filesystem::path&, std::uint64_t, std::span<const std::uint8_t>,
                 Write) {
    return false;
}

#endif

}  // namespace qd5::fault_seam
