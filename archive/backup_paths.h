#pragma once
// The names of the two backups beside the archive: the archive's own name with a suffix.

#include <filesystem>

namespace qd5 {

// The archive's first data_pos bytes as stored.
inline std::filesystem::path front_backup_path(std::filesystem::path archive) {
    return archive += ".head_bak";
}

// The stored bytes of the slots an installation may overwrite (slot_backup.h).
inline std::filesystem::path slot_backup_path(std::filesystem::path archive) {
    return archive += ".slots_bak";
}

}  // namespace qd5
