#pragma once
// Whether an archive holds what an installation writes: the one test the installer, the restore
// program and the tool share.

#include <span>
#include <vector>

#include "os/file.h"
#include "patch/backups_beside.h"
#include "patch/replacement.h"
#include "patch/slot_backup.h"

namespace qd5 {

// Whether `content` lies whole in the archive at its position, as an installation leaves it. A
// shorter match proves nothing: a translation shares everything before its first translated
// string with the game's own chunk.
bool holds_whole(File& archive, const SavedSlot& content);
bool holds_any(File& archive, std::span<const SavedSlot> contents);

// What `plan` writes, as a slot backup records it.
std::vector<SavedSlot> contents_of(const ReplacementPlan& plan);

// Every content recorded by the slot backups `beside` the archive that can be read (the main
// pair and the kept ones), whatever archive they describe.
std::vector<SavedSlot> recorded_contents(const BackupsBeside& beside);

}  // namespace qd5
