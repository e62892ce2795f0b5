/*
 * Gathers contents in their stored form, from a plan or from the slot backups, and tests whether
 * an archive holds one of them byte for byte.
 */
#include "patch/installed.h"

#include <algorithm>

#include "archive/slot_bounds.h"
#include "base/errors.h"

namespace qd5 {

namespace {

// A slot backup that is absent, fails with SlotBackupError or recorded no contents adds nothing,
// so the remaining backups still count. Other exceptions reach the caller.
void add_recorded(const BackupFile& slots_file, std::vector<SavedSlot>& contents) {
    if (!slots_file.is_file()) {
        return;
    }
    try {
        File file = File::open_for_reading(slots_file.path);
        const SlotBackup backup = read_slot_backup(file);
        if (backup.written) {
            contents.insert(contents.end(), backup.written->begin(), backup.written->end());
        }
    } catch (const SlotBackupError&) {
    }
}

}  // namespace

bool holds_whole(File& archive, const SavedSlot& content) {
    // An empty content would equal an empty read and so match everywhere; it counts as not held.
    // The bounds are checked before the buffer is allocated and read.
    if (content.bytes.empty() ||
        !lies_inside(content.position, content.bytes.size(), archive.size())) {
        return false;
    }
    Bytes stored(content.bytes.size());
    archive.read_at(content.position, stored);
    return stored == content.bytes;
}

bool holds_any(File& archive, std::span<const SavedSlot> contents) {
    return std::ranges::any_of(
        contents, [&](const SavedSlot& content) { return holds_whole(archive, content); });
}

std::vector<SavedSlot> contents_of(const ReplacementPlan& plan) {
    std::vector<SavedSlot> contents;
    for (const PlannedWrite& write : plan.writes) {
        // Only writes marked with `record` are contents; the plan's others are left out.
        if (write.record) {
            contents.push_back({write.name_hash, write.position, write.stored});
        }
    }
    return contents;
}

std::vector<SavedSlot> recorded_contents(const BackupsBeside& beside) {
    std::vector<SavedSlot> contents;
    add_recorded(beside.main.slots, contents);
    for (const PairBeside& pair : beside.kept) {
        add_recorded(pair.slots, contents);
    }
    return contents;
}

}  // namespace qd5
