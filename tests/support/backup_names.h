#pragma once
// The names of the backups beside the tests' archive, as a folder listing shows them. They come
// from patch/backup_paths.h, so no test spells a suffix of its own.

#include <filesystem>
#include <string>

#include "os/file.h"
#include "patch/backup_paths.h"
#include "patch/game_files.h"

namespace qd5::test_support {

struct BackupNames {
    std::string front;
    std::string slots;
};

// The main pair's names; with `kept`, the kept pair's (1 for ".old", 2 for ".old2", ...).
inline BackupNames backup_names(int kept = 0) {
    const std::filesystem::path archive{std::string(archive_name)};
    const BackupPair pair = kept == 0 ? main_backups(archive) : kept_backups(archive, kept);
    return {display_name(pair.front), display_name(pair.slots)};
}

}  // namespace qd5::test_support
