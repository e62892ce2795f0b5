#include "patch/backup_paths.h"

#include "os/file.h"

namespace qd5 {

std::vector<BackupPair> kept_pairs(const std::filesystem::path& archive) {
    std::vector<BackupPair> pairs;
    for (int number = 1;; ++number) {
        BackupPair pair = kept_backups(archive, number);
        if (!path_exists(pair.front) && !path_exists(pair.slots)) {
            return pairs;
        }
        pairs.push_back(std::move(pair));
    }
}

BackupPair free_kept_pair(const std::filesystem::path& archive) {
    for (int number = 1;; ++number) {
        BackupPair pair = kept_backups(archive, number);
        if (!path_exists(pair.front) && !path_exists(pair.slots)) {
            return pair;
        }
    }
}

}  // namespace qd5
