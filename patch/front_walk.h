#pragma once
// The walk over an archive's front part beside the original a pair of backups keeps, position
// by position. Each byte is the original's, one an installation writes, both, or neither
// (foreign). An installation writes the header and then the index, and a restore writes the
// front part back from its start, so a run cut off anywhere leaves at most two runs: the bytes
// only the original has and those only an installation writes, the one before the other. A
// third run is an interleaving no such run leaves.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/archive_front.h"
#include "base/bytes.h"
#include "os/file.h"
#include "patch/backup_problem.h"
#include "patch/front_backup.h"
#include "patch/installation_model.h"

namespace qd5 {

// The original's bytes from `position` on, where the archive holds others among them.
struct OriginalStretch {
    std::uint64_t position = 0;
    Bytes bytes;
};

enum class WalkState {
    no_run_yet,               // every byte so far is both the original's and installed
    original,                 // bytes only the original has, and none only installed
    installed,                // bytes only an installation writes, and none only original
    original_then_installed,  // a restore cut off, or an installation over a restored header
    installed_then_original,  // an installation cut off
};

class FrontWalk {
  public:
    explicit FrontWalk(const InstallationModel& model) : model_(model) {}

    // `now` is the archive's and `was` the original's bytes from `start` on, in order: the header
    // as stored, the region unscrambled. A problem found ends the walk.
    void see(std::span<const std::uint8_t> now, std::span<const std::uint8_t> was,
             std::uint64_t start);

    WalkState state() const { return state_; }
    const std::optional<BackupProblem>& problem() const { return problem_; }
    // Whether any byte seen is not the original's.
    bool differs() const;
    // Whether every byte seen, the size fields aside, is the one an installation writes there.
    bool as_installed() const;
    // The first header byte only an installation writes, and whether any byte after the header
    // is one: an installation writes its header only after every slot.
    std::optional<std::uint64_t> installed_in_header() const { return installed_in_header_; }
    bool installed_after_header() const { return installed_after_header_; }
    // Stretches of the original's bytes, as seen, that cover every byte seen which is not the
    // original's, in order of position. A stretch takes along the bytes between two such bytes
    // seen together, which the archive holds as well: a restore writes only where they differ.
    const std::vector<OriginalStretch>& differences() const { return differences_; }

  private:
    enum class Run { original, installed };

    // Bytes between size fields.
    void see_plain(std::span<const std::uint8_t> now, std::span<const std::uint8_t> was,
                   std::uint64_t start);
    void see_byte(bool original, bool installed, std::uint64_t position);
    void note_differences(std::span<const std::uint8_t> now, std::span<const std::uint8_t> was,
                          std::uint64_t start);
    // The one place where the state changes.
    void enter(Run run, std::uint64_t position);

    const InstallationModel& model_;
    WalkState state_ = WalkState::no_run_yet;
    std::optional<BackupProblem> problem_;
    std::optional<std::uint64_t> installed_in_header_;
    bool installed_after_header_ = false;
    std::vector<OriginalStretch> differences_;
    Bytes rebuilt_;
};

// The archive's front part walked beside the backup's `front_file`: the header first, and where
// it passes, the rest in one pass over the backup; `held` is the archive's front part when the
// caller has it, else it is read once the header passes.
struct FrontComparison {
    std::optional<BackupProblem> problem;
    bool differs = false;  // any byte is not the original's
    // Only when the rest of the front part holds no byte only an installation writes: the first
    // header byte that does.
    std::optional<std::uint64_t> installed_header_alone;
    std::uint32_t backup_crc = 0;  // of the whole front-part backup
    bool as_installed = false;     // FrontWalk::as_installed, of the whole front part
    // FrontWalk::differences over the whole front part, as stored.
    std::vector<OriginalStretch> differences;
};
FrontComparison compare_front(File& archive, const ArchiveFront* held, File& front_file,
                              const BackupFront& backup, const InstallationModel& model);

}  // namespace qd5
