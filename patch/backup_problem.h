#pragma once
// Why a pair of backups does not describe an archive: the fault, and where.

#include <cstdint>
#include <filesystem>
#include <string>

namespace qd5 {

enum class BackupFault {
    missing,     // `file` does not exist
    not_a_file,  // `file` is a folder or something else that is no file
    damaged,     // `file` is not whole (a front part not of the recorded length), or no backup
    // The front part's CRC-32 is not the one the slot backup (`partner`) recorded: `file` is
    // damaged, or not the front part taken with it. Nothing tells the two apart.
    damaged_or_apart,
    archive_too_short,  // the archive ends (at `position`) before the backed-up front part does
    slots_differ,       // the saved slots are not where this archive's slots are (`name_hash`)
    archive_differs,    // the archive's byte at `position` is neither the original nor ours
    front_mixed,        // original and installed bytes interleave in the front part (`position`)
};

struct BackupProblem {
    BackupFault fault = BackupFault::missing;
    std::filesystem::path file{};     // the backup concerned: missing, not_a_file, damaged and
                                      // damaged_or_apart
    std::filesystem::path partner{};  // damaged_or_apart: the slot backup
    std::uint64_t position = 0;       // archive_too_short, archive_differs, front_mixed
    std::uint32_t name_hash = 0;      // slots_differ, and archive_differs inside a slot (else 0)
    std::string detail{};             // for maintainers
};

// The archive's byte at `position` (in the slot of `name_hash`, or 0) is foreign.
inline BackupProblem foreign_byte(std::uint64_t position, std::uint32_t name_hash) {
    return {.fault = BackupFault::archive_differs,
            .position = position,
            .name_hash = name_hash,
            .detail = "the archive's byte at " + std::to_string(position) +
                      " is neither the backed-up original nor what an installation writes"};
}

}  // namespace qd5
