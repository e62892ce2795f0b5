#pragma once
// The installer's backups: before the first write to the archive, a pair of backups that
// describes it lies beside it and records what this run writes, or the player has been told why
// there can be none.

#include <optional>
#include <span>

#include "archive/archive_front.h"
#include "archive/index_region.h"
#include "os/file.h"
#include "patch/backup_judgement.h"
#include "patch/backups_beside.h"
#include "patch/patch_evidence.h"
#include "patch/replacement.h"

namespace qd5 {

// `backups` is the pair find_describing_pair found. When it describes the archive it is kept,
// and what `plan` writes, and the listed bodies its slots hold, are added to its slot backup
// where missing. Other backups are never deleted or overwritten: while the archive holds no
// content an installation wrote, the main pair is moved aside to the first free kept pair and a
// fresh pair is taken; once `evidence` (what the archive shows, examine_archive) shows a patch in
// it, the original is gone from the file and no backup is made. Either way one hint line says so.
// Throws when a backup cannot be moved aside or written, with the backups as they were found and
// nothing written to the archive.
// `beside` is the run's look at the backups beside the archive, which nothing has changed since;
// `front` is the archive's front part as read; `found`, the entries the replacements name.
void keep_original_backed_up(File& archive, const BackupsBeside& beside, ArchiveFront& front,
                             std::span<const std::optional<FoundEntry>> found,
                             const ReplacementPlan& plan, const DescribingPair& backups,
                             const PatchEvidence& evidence);

}  // namespace qd5
