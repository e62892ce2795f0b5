#include "installer/original_backup.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "os/atomic_file.h"
#include "os/whole_file.h"
#include "patch/backup_paths.h"
#include "patch/installed.h"
#include "patch/slot_backup.h"
#include "player/messages.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

// A run killed while writing a backup leaves its temporary file; nothing else makes one.
void clear_temporaries(const BackupPair& pair) {
    for (const fs::path& file : {pair.front, pair.slots}) {
        const fs::path temporary = temporary_path(file);
        if (is_file(temporary)) {
            remove_file(temporary);
        }
    }
}

// The slot backup goes first, so a run cut off between the two leaves a slot backup alone: the
// very one this run would take, of an archive nothing has been written to yet.
bool is_left_by_cut_off_run(const BackupPair& pair, const SlotBackup& fresh) {
    if (path_exists(pair.front) || !is_file(pair.slots)) {
        return false;
    }
    return read_whole_file(pair.slots) == serialise_slot_backup(fresh);
}

// A pair that describes the archive records this run's contents before the archive is touched,
// so that a run cut off in the middle still leaves an archive the pair describes; and the listed
// bodies the slots hold that it does not record, which this run may write over in part. A
// rewrite that fails leaves the old slot backup or the new one, and the archive untouched: either
// describes it.
void keep_describing_pair(const BackupPair& pair, const BackupJudgement& judgement,
                          const ReplacementPlan& plan, const fs::path& target_file) {
    SlotBackup slots = judgement.slots;
    if (pair.slots != main_backups(target_file).slots) {
        messages::print_using_kept_backups(display_name(pair.front), display_name(pair.slots));
    }
    if (!slots.written) {
        slots.written.emplace();  // a first-format backup, judged by this program's contents
    }
    const bool added = record_contents(slots, contents_of(plan));
    if (record_contents(slots, judgement.unrecorded) || added) {
        rewrite_slot_backup(pair.slots, slots);
    }
}

// One step of a cleanup after a failure. What it throws would hide that failure, so it goes; the
// steps after it are tried all the same.
void try_step(const std::function<void()>& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

// Moves the files of `from` that exist to the same names of `to`; undone by undo. When a move
// fails, those done are moved back and that failure goes on.
std::vector<std::pair<fs::path, fs::path>> move_aside(const BackupPair& from,
                                                      const BackupPair& to) {
    std::vector<std::pair<fs::path, fs::path>> moved;
    try {
        for (const auto& [file, aside] :
             {std::pair(from.front, to.front), std::pair(from.slots, to.slots)}) {
            if (path_exists(file)) {
                rename_file(file, aside);
                moved.emplace_back(file, aside);
            }
        }
    } catch (...) {
        for (const auto& [file, aside] : moved) {
            try_step([&] { rename_file(aside, file); });
        }
        throw;
    }
    return moved;
}

// A run cut off between the two renames of a move aside leaves the main front part moved and the
// main slot backup not. The move is finished first, so that the pair stays together. The move
// took the lowest free number, which may lie below pairs kept past a gap: the half pair is the
// first with a front part and no slot backup.
std::vector<std::pair<fs::path, fs::path>> finish_interrupted_move(const fs::path& target_file) {
    const BackupPair pair = main_backups(target_file);
    if (path_exists(pair.front) || !path_exists(pair.slots)) {
        return {};
    }
    const std::vector<BackupPair> kept = kept_pairs(target_file);
    const auto half = std::ranges::find_if(
        kept, [](const BackupPair& k) { return path_exists(k.front) && !path_exists(k.slots); });
    if (half == kept.end()) {
        return {};
    }
    rename_file(pair.slots, half->slots);
    return {{pair.slots, half->slots}};
}

// Leaves the folder as the run found it after a failure: the new pair's files gone, the moved
// ones back under their names. Each step is tried on its own, so one that fails stops none of the
// others; the failure that matters is the one under way, and a file that cannot be moved back
// stays whole under its kept name.
void undo(const BackupPair& written, const std::vector<std::pair<fs::path, fs::path>>& moved) {
    for (const fs::path& file : {written.front, written.slots}) {
        try_step([&] { remove_file(file); });
    }
    for (const auto& [file, aside] : moved) {
        try_step([&] { rename_file(aside, file); });
    }
}

// The names the moved files have now.
std::vector<std::string> names_of(const std::vector<std::pair<fs::path, fs::path>>& moved) {
    std::vector<std::string> names;
    for (const auto& item : moved) {
        names.push_back(display_name(item.second));
    }
    return names;
}

}  // namespace

void keep_original_backed_up(File& archive, const fs::path& target_file, ArchiveFront& front,
                             std::span<const std::optional<FoundEntry>> found,
                             const ReplacementPlan& plan, const DescribingPair& backups,
                             const PatchEvidence& evidence) {
    const BackupPair pair = main_backups(target_file);
    clear_temporaries(pair);
    if (!backups.judgement.problem) {
        keep_describing_pair(backups.pair, backups.judgement, plan, target_file);
        return;
    }
    // The original is no longer in the file: a backup of it now would be a backup of a patch.
    if (evidence.shows_patch()) {
        messages::print_no_backup_possible(evidence);
        return;
    }

    const std::vector<SlotExtent> extents = slots_to_save(front.header(), found, archive.size());
    front.as_stored([&](std::span<const std::uint8_t> stored) {
        SlotBackup fresh = take_slot_backup(archive, extents, stored);
        fresh.written = contents_of(plan);
        if (is_left_by_cut_off_run(pair, fresh)) {
            write_file_atomically(pair.front, stored);
            messages::print_backup_made(display_name(pair.front), display_name(pair.slots));
            return;
        }
        auto moved = finish_interrupted_move(target_file);
        const auto moved_now = move_aside(pair, free_kept_pair(target_file));
        moved.insert(moved.end(), moved_now.begin(), moved_now.end());
        try {
            write_slot_backup(pair.slots, fresh);
            write_file_atomically(pair.front, stored);
        } catch (...) {
            undo(pair, moved);
            throw;
        }
        messages::print_backup_made(display_name(pair.front), display_name(pair.slots));
        if (!moved.empty()) {
            messages::print_backups_moved_aside(*backups.judgement.problem, names_of(moved));
        }
    });
}

}  // namespace qd5
