#pragma once
// What an archive shows of installations when no pair of backups describes it: the only ground
// the programs' claims about it can stand on then.

#include <cstdint>
#include <optional>
#include <span>

#include "archive/archive_front.h"
#include "os/file.h"
#include "patch/backups_beside.h"
#include "patch/release_history.h"
#include "patch/replacement.h"

namespace qd5 {

struct PatchEvidence {
    // Each entry asked about lies inside the file: a file cut short is no evidence of anything.
    bool archive_whole = true;
    // A body of `history`, whole in its slot at the recorded size: the newest release's number.
    std::optional<int> release;
    // A content of this program, one a slot backup beside the archive recorded, or a body of
    // `history` at the start of its slot, whole there.
    bool recorded_content = false;
    // The length of such a content, or of a body of `history`, recorded as its entry's size: a
    // hint only, since a game's own entry may be as long as a content.
    bool recorded_size = false;
    // An unpaired front-part backup beside the archive shows the sizes of the replacements'
    // entries changed, and nothing else but what installations write.
    bool sizes_changed = false;

    bool shows_patch() const { return release || recorded_content || sizes_changed; }
};

// `beside` is the look at the backups beside the archive.
PatchEvidence examine_archive(File& archive, const ArchiveFront& front, const BackupsBeside& beside,
                              std::span<const Replacement> replacements,
                              std::span<const ReleaseBody> history);

}  // namespace qd5
