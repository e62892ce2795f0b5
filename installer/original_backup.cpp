#include "installer/original_backup.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "os/atomic_file.h"
#include "os/whole_file.h"
#include "patch/installed.h"
#include "patch/slot_backup.h"
#include "player/messages.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

// A run killed while writing a backup leaves its temporary file; nothing else makes one.
void clear_temporaries(const PairBeside& temporaries) {
    for (const BackupFile& temporary : {temporaries.front, temporaries.slots}) {
        if (temporary.is_file()) {
            remove_file(temporary.path);
        }
    }
}

// The slot backup goes first, so a run cut off between the two leaves a slot backup alone: the
// very one this run would take, of an archive nothing has been written to yet.
bool is_left_by_cut_off_run(const PairBeside& main, const SlotBackup& fresh) {
    if (main.front.taken() || !main.slots.is_file()) {
        return false;
    }
    return read_whole_file(main.slots.path) == serialise_slot_backup(fresh);
}

// A pair that describes the archive records this run's contents before the archive is touched,
// so that a run cut off in the middle still leaves an archive the pair describes; and the listed
// bodies the slots hold that it does not record, which this run may write over in part. A
// rewrite that fails leaves the old slot backup or the new one, and the archive untouched: either
// describes it.
void keep_describing_pair(const BackupPair& pair, const BackupJudgement& judgement,
                          const ReplacementPlan& plan, const BackupPair& main) {
    SlotBackup slots = judgement.slots;
    if (pair.slots != main.slots) {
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
std::vector<std::pair<fs::path, fs::path>> move_aside(const PairBeside& from,
                                                      const BackupPair& to) {
    std::vector<std::pair<fs::path, fs::path>> moved;
    try {
        for (const auto& [file, aside] :
             {std::pair(from.front, to.front), std::pair(from.slots, to.slots)}) {
            if (file.taken()) {
                rename_file(file.path, aside);
                moved.emplace_back(file.path, aside);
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
std::vector<std::pair<fs::path, fs::path>> finish_interrupted_move(const BackupsBeside& beside) {
    const PairBeside& main = beside.main;
    if (main.front.taken() || !main.slots.taken()) {
        return {};
    }
    const auto half = std::ranges::find_if(beside.kept, [](const PairBeside& kept) {
        return kept.front.taken() && !kept.slots.taken();
    });
    if (half == beside.kept.end()) {
        return {};
    }
    rename_file(main.slots.path, half->slots.path);
    return {{main.slots.path, half->slots.path}};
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

void keep_original_backed_up(File& archive, const BackupsBeside& beside, ArchiveFront& front,
                             std::span<const std::optional<FoundEntry>> found,
                             const ReplacementPlan& plan, const DescribingPair& backups,
                             const PatchEvidence& evidence) {
    const BackupPair pair = beside.main.names();
    clear_temporaries(beside.temporaries);
    if (!backups.judgement.problem) {
        keep_describing_pair(backups.pair, backups.judgement, plan, pair);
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
        if (is_left_by_cut_off_run(beside.main, fresh)) {
            write_file_atomically(pair.front, stored);
            messages::print_backup_made(display_name(pair.front), display_name(pair.slots));
            return;
        }
        // The look was taken before the run moved anything: a finished move leaves the main pair
        // empty, and only where none was finished is the pair the look found moved aside.
        auto moved = finish_interrupted_move(beside);
        if (moved.empty()) {
            moved = move_aside(beside.main, beside.free_kept);
        }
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
