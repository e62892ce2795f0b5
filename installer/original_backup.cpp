#include "installer/original_backup.h"

#include <string>
#include <vector>

#include "archive/atomic_file.h"
#include "archive/backup_judgement.h"
#include "archive/backup_paths.h"
#include "archive/slot_backup.h"
#include "archive/whole_file.h"
#include "player/messages.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

// A run killed while writing a backup leaves its temporary file; nothing else makes one.
void clear_temporaries(const fs::path& front_file, const fs::path& slots_file) {
    for (const fs::path& file : {front_file, slots_file}) {
        const fs::path temporary = temporary_path(file);
        if (is_file(temporary)) {
            remove_file(temporary);
        }
    }
}

// The slot backup goes first, so a run cut off between the two leaves a slot backup alone: the
// very one this run would take, of an archive nothing has been written to yet.
bool is_left_by_cut_off_run(const fs::path& front_file, const fs::path& slots_file,
                            const SlotBackup& fresh) {
    if (path_exists(front_file) || !is_file(slots_file)) {
        return false;
    }
    return read_whole_file(slots_file) == serialise_slot_backup(fresh);
}

// Whether a slot holds its content whole, as an installation leaves it. A shorter match proves
// nothing: a translation of the game's own chunk shares everything before its first translated
// string with the original.
bool holds_our_contents(File& archive, const ReplacementPlan& plan) {
    for (const PlannedWrite& write : plan.writes) {
        if (!write.record || write.stored.empty()) {
            continue;
        }
        Bytes stored(write.stored.size());
        archive.read_at(write.position, stored);
        if (stored == write.stored) {
            return true;
        }
    }
    return false;
}

fs::path first_free_name(const fs::path& file) {
    for (int number = 1;; ++number) {
        fs::path candidate = file;
        candidate += number == 1 ? ".old" : ".old" + std::to_string(number);
        if (!path_exists(candidate)) {
            return candidate;
        }
    }
}

std::string move_aside(const fs::path& front_file, const fs::path& slots_file) {
    std::string moved;
    for (const fs::path& file : {front_file, slots_file}) {
        if (path_exists(file)) {
            const fs::path aside = first_free_name(file);
            rename_file(file, aside);
            moved += (moved.empty() ? "" : "、") + display_name(aside);
        }
    }
    return moved;
}

}  // namespace

void keep_original_backed_up(File& archive, const fs::path& target_file, ArchiveFront& front,
                             std::span<const std::optional<FoundEntry>> found,
                             const ReplacementPlan& plan,
                             std::span<const Replacement> replacements) {
    const fs::path front_file = front_backup_path(target_file);
    const fs::path slots_file = slot_backup_path(target_file);
    clear_temporaries(front_file, slots_file);
    const BackupJudgement judgement = judge_backups(archive, front, target_file, replacements);
    if (!judgement.problem) {
        return;
    }

    const std::vector<SlotExtent> extents = slots_to_save(front.header(), found, archive.size());
    front.as_stored([&](std::span<const std::uint8_t> stored) {
        const SlotBackup fresh = take_slot_backup(archive, extents, stored);
        const bool any_there = path_exists(front_file) || path_exists(slots_file);
        if (!is_left_by_cut_off_run(front_file, slots_file, fresh)) {
            if (holds_our_contents(archive, plan)) {
                messages::print_no_backup_possible();
                return;
            }
            if (any_there) {
                messages::print_backups_moved_aside(*judgement.problem,
                                                    move_aside(front_file, slots_file));
            }
            write_slot_backup(slots_file, fresh);
        }
        write_file_atomically(front_file, stored);
        messages::print_backup_made(display_name(front_file));
    });
}

}  // namespace qd5
