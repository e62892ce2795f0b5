#pragma once
// The installer's backups: before the first write to the archive, a pair of backups that
// describe it lies beside it, or the player has been told why there can be none.

#include <filesystem>
#include <optional>
#include <span>

#include "archive/archive_front.h"
#include "archive/file.h"
#include "archive/index_region.h"
#include "archive/replacement.h"

namespace qd5 {

// Backups that describe the archive are kept as they are. Others are never deleted or
// overwritten: while the archive still holds its original slots they are moved aside to
// "<name>.old", "<name>.old2", ... and a fresh pair is taken; once our contents are in it, the
// original is gone from the file and no backup is made. Either way one hint line says so.
// Throws when a backup cannot be moved aside or written: nothing has been written to the
// archive then.
// `front` is the archive's front part as read; `found`, the entries the replacements name.
void keep_original_backed_up(File& archive, const std::filesystem::path& target_file,
                             ArchiveFront& front, std::span<const std::optional<FoundEntry>> found,
                             const ReplacementPlan& plan,
                             std::span<const Replacement> replacements);

}  // namespace qd5
