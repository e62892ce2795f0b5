#pragma once
// The names of the backups beside the archive: the archive's own name with a suffix. A pair that
// no longer describes the archive is kept aside under the same names with ".old", ".old2", ...
// appended, both files of a pair with the same one.

#include <filesystem>
#include <string>

#include "patch/game_files.h"

namespace qd5 {

struct BackupPair {
    std::filesystem::path front;  // the archive's first data_pos bytes as stored
    std::filesystem::path slots;  // the slot backup (slot_backup.h)
};

// The pair an installation takes: "<archive>.head_bak" and "<archive>.slots_bak".
inline BackupPair main_backups(const std::filesystem::path& archive) {
    return {std::filesystem::path(archive) += front_backup_suffix,
            std::filesystem::path(archive) += slot_backup_suffix};
}

// The kept pair `number` (1 for ".old", 2 for ".old2", ...).
inline BackupPair kept_backups(const std::filesystem::path& archive, int number) {
    std::string suffix(kept_backup_suffix);
    if (number > 1) {
        suffix += std::to_string(number);
    }
    const BackupPair main = main_backups(archive);
    return {std::filesystem::path(main.front) += suffix,
            std::filesystem::path(main.slots) += suffix};
}

}  // namespace qd5
