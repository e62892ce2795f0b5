#pragma once

#include <filesystem>

namespace qd5 {

// Puts back what the installer overwrote in `target_file`, from the two backups it left beside
// it: the saved slots first, then the front part. True when the archive is the original again,
// false when a check refused (archive or a backup absent, a backup not whole or not of this
// archive), each reported on the console; nothing is written until every check has passed.
// Anything else throws.
bool restore_archive(const std::filesystem::path& target_file = "qd5_data_jp.bin");

}  // namespace qd5
