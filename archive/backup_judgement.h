#pragma once
// Do the two backups beside an archive describe it? They do when both are whole, they were taken
// together, and every byte in which the archive differs from the original they keep lies where an
// installation writes (header, rewritten index, the replacement contents' stretches) and holds
// there either the original byte or the one the installation writes. An installation, finished or
// cut off at any byte, leaves exactly such an archive; an update of the game, a foreign pair of
// backups or a damaged one does not.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "archive/archive_front.h"
#include "archive/file.h"
#include "archive/replacement.h"
#include "archive/slot_backup.h"

namespace qd5 {

enum class BackupFault {
    missing,            // `file` does not exist
    not_a_file,         // `file` is a folder or something else that is no file
    damaged,            // `file` is not whole, or not a backup at all
    not_together,       // the front part is not the one the slot backup was taken with
    archive_too_short,  // the archive ends (at `position`) before the backed-up front part does
    slots_differ,       // the saved slots are not where this archive's slots are (`name_hash`)
    archive_differs,    // the archive's byte at `position` is neither the original nor ours
};

struct BackupProblem {
    BackupFault fault = BackupFault::missing;
    std::filesystem::path file;   // the backup concerned: missing, not_a_file, damaged
    std::uint64_t position = 0;   // archive_too_short, archive_differs
    std::uint32_t name_hash = 0;  // slots_differ, and archive_differs inside a slot (else 0)
    std::string detail;           // for maintainers
};

struct BackupJudgement {
    std::optional<BackupProblem> problem;  // nullopt: the backups describe the archive
    SlotBackup slots;                      // read from the slot backup, when they do
};

// `archive` is open at `archive_path`; the backups lie beside it (backup_paths.h). Read failures
// of the operating system throw; everything about the files' content is a problem.
BackupJudgement judge_backups(File& archive, const std::filesystem::path& archive_path,
                              std::span<const Replacement> replacements);
// The same for a reader that holds the archive's front part already: it is not read again.
BackupJudgement judge_backups(File& archive, const ArchiveFront& front,
                              const std::filesystem::path& archive_path,
                              std::span<const Replacement> replacements);

}  // namespace qd5
