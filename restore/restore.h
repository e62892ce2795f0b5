#pragma once

#include <filesystem>

#include "patch/game_files.h"

namespace qd5 {

// Puts back what the installer overwrote in `target_file`, from the two backups it left beside
// it: the saved slots first, then the front part, then reads both back against the backup's
// CRCs. Writes only when the backups describe the archive (backup_judgement.h). True when the
// archive is the original again, false when a check refused (archive or a backup absent, the
// backups not whole or not of this archive), each reported on the console with nothing written.
// Anything else throws, a read-back that differs too.
bool restore_archive(const std::filesystem::path& target_file = archive_name);

// The process entry's work: the banner, restore_archive once on the archive locate_archive finds,
// any unexpected error reported, and the console held until Enter. Returns the exit status, always
// 0.
int run_restorer();

}  // namespace qd5
