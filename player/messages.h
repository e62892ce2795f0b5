#pragma once
// Every line a player reads, and the archive's name: the installer and the restore program ask
// for a message by what happened, and only this file knows how it is said.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "patch/backup_judgement.h"
#include "patch/game_files.h"
#include "patch/patch_evidence.h"
#include "player/game_folder.h"
#include "player/remedy.h"

namespace qd5 {

// What an installation did with a row of the payload table.
enum class PayloadOutcome {
    missing,   // no entry bears its hash: skipped
    written,   // written into its slot, or its size recorded
    in_place,  // its slot and recorded size held it already: nothing to write
};

// Which of the player's programs is running, where they differ only in what they say.
enum class PlayerProgram { installer, restorer };

namespace messages {

// Both programs.
void print_installer_banner();
void print_restorer_banner();
void print_archive_missing(const std::string& name);
// The archive in none of the folders searched: a link to nothing by its name, a game folder
// without it, or else where it was looked for.
void print_archive_not_found(const ArchiveSearch& search);
// The archive found beside the program or one folder above it, not in the current folder.
void print_game_folder(const std::filesystem::path& folder, ArchiveFolder found_in);
void print_reading_archive(const std::string& name);

// The installer.
void print_foreign_archive();
void print_payload_missing(std::uint32_t name_hash);
void print_payload_too_large(std::uint32_t name_hash);
// None of the payloads' entries is in the archive: another edition of the game.
void print_no_payload_entry();
// A row written or found in place.
void print_payload(PayloadOutcome outcome, std::uint32_t name_hash, std::uint64_t size);
// The summary of an installation, by each row's outcome in the table's order; `archive_changed`
// says whether any byte of the archive was written.
void print_installed(const std::vector<PayloadOutcome>& outcomes, bool archive_changed);
// The new pair: both files, which a restore needs together.
void print_backup_made(const std::string& front_file, const std::string& slots_file);
// Backups that do not describe the archive, kept under the names in `moved` (joined by "、").
void print_backups_moved_aside(const BackupProblem& problem, const std::vector<std::string>& moved);
// The archive holds what `evidence` shows, and no pair of backups describes it.
void print_no_backup_possible(const PatchEvidence& evidence);
// A content longer than the size the archive records, where another release's contents without
// their backups hide the game's own slot size.
void print_slot_size_unknown(std::uint32_t name_hash);
// Both programs: the pair that describes the archive is a kept one, not the main pair.
void print_using_kept_backups(const std::string& front_file, const std::string& slots_file);

// The restore program.
void print_checking_backups(const std::string& front_file, const std::string& slots_file);
void print_restore_refused(const BackupProblem& problem);
void print_slot_restored(std::uint32_t name_hash, std::uint64_t size);
void print_front_restored();
void print_restored();
// The archive holds nothing an installation wrote: nothing was written.
void print_nothing_to_restore();
// No backup beside the archive, and none of the contents of releases 1 to `latest_release` in it.
void print_nothing_to_restore_without_backups(int latest_release);
// Backups that do not describe the archive, and nothing in it this program knows.
void print_cannot_tell(const BackupProblem& problem);
// The archive's own header or index does not hold together, or its entries reach past its end.
void print_archive_damaged();

// Both programs' answers to --help and --version.
void print_version(PlayerProgram program);
void print_help(PlayerProgram program);

// The process entry: what was under way when an unexpected error came, the report of it, and
// the prompt that holds the window open.
inline constexpr std::string_view installing = "安装";
inline constexpr std::string_view restoring = "还原";
inline constexpr std::string_view closing_prompt = "按回车键退出...";
inline constexpr std::string_view out_of_memory_advice =
    "内存不足。请关闭其他程序后重新运行本程序。";
inline constexpr std::string_view unexpected_error_advice =
    "发生了意外错误。请将下面的详细信息反馈给我们。";
// What to do about a failure concerning `file` (the archive, a backup, a temporary file).
std::string advice_for(Remedy remedy, const std::filesystem::path& file);
void print_exception_report(std::string_view activity, std::string_view advice,
                            std::string_view details);

}  // namespace messages

}  // namespace qd5
