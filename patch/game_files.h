#pragma once
// The names of the game's files the patch works on and of the backups it keeps beside the
// archive. Everything that names one of them takes it from here.

#include <string_view>

namespace qd5 {

inline constexpr std::string_view game_program_name = "qd5.exe";
inline constexpr std::string_view archive_name = "qd5_data_jp.bin";

// Appended to the archive's name: the front part's backup and the slot backup.
inline constexpr std::string_view front_backup_suffix = ".head_bak";
inline constexpr std::string_view slot_backup_suffix = ".slots_bak";
// Appended to a backup's name when its pair is kept aside: ".old", then ".old2", ".old3", ...
inline constexpr std::string_view kept_backup_suffix = ".old";

}  // namespace qd5
