#pragma once
// Does a pair of backups beside an archive describe it? It does when both files are whole, they
// were taken together, and the archive is one that installations and restores, finished or cut
// off at any write, can leave from the original the pair keeps:
// - every byte in which the archive differs from that original lies where an installation writes
//   (header, rewritten index, the slots) and holds there the original byte or one that a recorded
//   installation writes (any size it recorded, any content it wrote into a slot), or one that a
//   body of the release history leaves (its length as the size, the body where a slot holds it
//   from its start);
// - in the front part, the bytes only the original has and those only an installation writes are
//   not interleaved: an installation writes the header and then the index, a restore writes the
//   front part back from its start, so a run cut off leaves the one before the other, never a
//   mix. A store update that rewrote the front part as an installation would, but kept the game's
//   sizes, is such a mix.
// A version 1 slot backup recorded no contents: the reading program's own stand in for them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_front.h"
#include "archive/index_region.h"
#include "os/file.h"
#include "patch/backup_paths.h"
#include "patch/backup_problem.h"
#include "patch/backups_beside.h"
#include "patch/front_walk.h"
#include "patch/release_history.h"
#include "patch/replacement.h"
#include "patch/slot_backup.h"

namespace qd5 {

struct BackupJudgement {
    std::optional<BackupProblem> problem;  // nullopt: the backups describe the archive
    // The rest only when they do.
    SlotBackup slots;
    // For each of the program's replacements, in order, the record bearing its hash in the
    // original index: the slot as the game's own index gives it.
    std::vector<std::optional<FoundEntry>> original_entries;
    bool archive_is_original = false;  // no byte differs from the original
    // Every byte of the front part, the size fields aside, is the one an installation writes
    // there: what an installation would write over it, it holds already but for the sizes.
    bool front_installed = false;
    // Bodies of the release history that the archive's slots hold and the slot backup does not
    // record (a friend's pair of another release), as stored: to be recorded before a write.
    std::vector<SavedSlot> unrecorded;
    // Stretches of the original's bytes, as stored, covering every byte of the front part that is
    // not the original's, in order of position (FrontWalk::differences): what a restore writes
    // back.
    std::vector<OriginalStretch> front_differences;
};

// `pair` is the look at a pair of backups; `replacements` are the program's own contents: they
// name the slots an installation writes. `history` lists every body the releases carried. Read
// failures of the operating system throw; everything about the files' content is a problem.
BackupJudgement judge_backups(File& archive, const PairBeside& pair,
                              std::span<const Replacement> replacements,
                              std::span<const ReleaseBody> history);
// The same for a reader that holds the archive's front part already: it is not read again.
BackupJudgement judge_backups(File& archive, const ArchiveFront& front, const PairBeside& pair,
                              std::span<const Replacement> replacements,
                              std::span<const ReleaseBody> history);

// The first of the pairs `beside` the archive (the main pair, then the kept ones in order) that
// describes it, with its judgement; when none does, the main pair's judgement. `front` may be
// null.
struct DescribingPair {
    BackupPair pair;
    BackupJudgement judgement;
};
DescribingPair find_describing_pair(File& archive, const ArchiveFront* front,
                                    const BackupsBeside& beside,
                                    std::span<const Replacement> replacements,
                                    std::span<const ReleaseBody> history);

}  // namespace qd5
