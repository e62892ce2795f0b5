#pragma once
// What the installations a pair of backups records may have left beyond the original it keeps:
// their contents in the slots, the header and index they rewrite, and the sizes they set. Every
// release records its contents in the slot backup before it writes them; a first-format slot
// backup recorded none, and then the reading program's own contents stand in. A friend's pair may
// have been taken by another release than the one whose contents the archive holds: so every body
// of the release history counts too, its length as a size and, where a slot holds it from its
// start, its bytes there as a content.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "os/file.h"
#include "patch/front_backup.h"
#include "patch/release_history.h"
#include "patch/replacement.h"
#include "patch/slot_backup.h"

namespace qd5 {

// A record's size field and every size an installation may have written there.
struct SizeField {
    std::uint64_t position = 0;  // absolute, in the archive; 8 bytes
    std::vector<std::uint64_t> sizes;
    bool any_size = false;  // an installation no backup recorded: any size will do
};

class InstallationModel {
  public:
    // `hashes` are those `backup` was read for: every hash a content of `slots` names, and the
    // program's `replacements`. Reads from `archive` the bodies of `history` its saved slots hold.
    InstallationModel(const BackupFront& backup, std::span<const std::uint32_t> hashes,
                      const SlotBackup& slots, std::span<const Replacement> replacements,
                      std::span<const ReleaseBody> history, File& archive);
    // Installations of unknown contents into the entries `hashes` (those `backup` was read for):
    // they may have set any size there. Their contents are unknown: no slot byte is theirs.
    InstallationModel(const BackupFront& backup, std::span<const std::uint32_t> hashes);

    // Turns `bytes`, the original's front part from `start` on (the region unscrambled), into
    // what an installation writes there, except in the size fields. Where none was recorded and
    // none the program or the history would write, only the original will do: `bytes` stay.
    void rebuild(std::uint64_t start, std::span<std::uint8_t> bytes) const;
    // Whether any installation is modelled; if none, rebuild leaves the original as it is.
    bool installs() const { return any_; }
    // Whether rebuild would change any of `bytes`, read only.
    bool rebuild_changes(std::uint64_t start, std::span<const std::uint8_t> bytes) const;

    // By position; none overlaps another.
    std::span<const SizeField> size_fields() const { return size_fields_; }
    // Whether an installation may have left `value` at `position`, inside `field`.
    static bool may_hold(const SizeField& field, std::uint64_t position, std::uint8_t value);

    // Whether a recorded content holds `value` at `position` of the archive: any content may
    // show anywhere in its slot, since slots may overlap and a later, shorter content leaves an
    // earlier one's end.
    bool content_holds(std::uint64_t position, std::uint8_t value) const;

    // The bodies of the history the archive's saved slots hold from their start that the slot
    // backup does not record, as stored: an installation about to write over them records them.
    std::span<const SavedSlot> unrecorded() const { return unrecorded_; }

  private:
    void add_size_field(std::span<const std::uint32_t> hashes, std::uint32_t name_hash,
                        std::optional<std::uint64_t> size);

    const BackupFront& backup_;
    bool any_ = false;
    std::vector<SavedSlot> contents_;
    std::vector<SavedSlot> unrecorded_;
    Bytes header_;
    std::vector<SizeField> size_fields_;
};

}  // namespace qd5
