#include "restore/restore.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "archive/header.h"
#include "archive/index_region.h"
#include "base/errors.h"
#include "os/changed_bytes.h"
#include "os/file.h"
#include "os/piece_reader.h"
#include "patch/backup_judgement.h"
#include "patch/backup_paths.h"
#include "patch/backups_beside.h"
#include "patch/patch_evidence.h"
#include "patch/payloads.h"
#include "patch/release_history.h"
#include "patch/slot_backup.h"
#include "player/archive_location.h"
#include "player/messages.h"
#include "player/player_session.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

// A saved slot and what the archive holds there now.
struct SlotNow {
    const SavedSlot* saved = nullptr;
    Bytes now;
};

// Each saved slot as it is now, read before anything is written, so that an error reading them
// leaves the folder as the run found it.
std::vector<SlotNow> read_saved_slots(File& archive, const SlotBackup& slots) {
    std::vector<SlotNow> slots_now;
    for (const SavedSlot& slot : slots.slots) {
        SlotNow& slot_now = slots_now.emplace_back(SlotNow{&slot, Bytes(slot.bytes.size())});
        archive.read_at(slot.position, slot_now.now);
    }
    return slots_now;
}

using SeeRestoredPiece =
    std::function<void(std::uint64_t position, std::span<const std::uint8_t> original,
                       std::span<const std::uint8_t> now)>;

// Each piece of [from, to) of the archive's front part `front`, as the run read it, that holds a
// byte which is not the original's (`differences`, the judgement's), from its first such byte to
// its last: `now` as stored and `original` with the original's bytes put back. The pieces are
// those a copy from the backup reads, after the header on its own, and changed bytes are written
// over that stretch as over its whole piece: the writes are the same. The other pieces hold the
// original already.
void for_each_piece_to_restore(const ArchiveFront& front,
                               std::span<const OriginalStretch> differences, std::uint64_t from,
                               std::uint64_t to, const SeeRestoredPiece& see) {
    for (std::uint64_t at = from; at < to; at += read_piece_size) {
        const std::uint64_t end = std::min<std::uint64_t>(to, at + read_piece_size);
        const auto first = std::ranges::upper_bound(
            differences, at, {},
            [](const OriginalStretch& s) { return s.position + s.bytes.size(); });
        const auto last =
            std::ranges::lower_bound(first, differences.end(), end, {}, &OriginalStretch::position);
        if (first == last) {
            continue;
        }
        const std::uint64_t begin = std::max(at, first->position);
        const std::uint64_t stop =
            std::min(end, std::prev(last)->position + std::prev(last)->bytes.size());
        const Bytes now = front.stored(begin, static_cast<std::size_t>(stop - begin));
        Bytes original = now;
        for (auto stretch = first; stretch != last; ++stretch) {
            const std::uint64_t from_here = std::max(begin, stretch->position);
            const std::uint64_t to_here = std::min(stop, stretch->position + stretch->bytes.size());
            std::copy(
                stretch->bytes.begin() + static_cast<std::ptrdiff_t>(from_here - stretch->position),
                stretch->bytes.begin() + static_cast<std::ptrdiff_t>(to_here - stretch->position),
                original.begin() + static_cast<std::ptrdiff_t>(from_here - begin));
        }
        see(begin, original, now);
    }
}

// Writes the original's bytes over the archive's in [from, to) of the front part, where they
// differ; whether anything was written.
bool write_back(File& archive, const ArchiveFront& front,
                std::span<const OriginalStretch> differences, std::uint64_t from,
                std::uint64_t to) {
    bool wrote = false;
    for_each_piece_to_restore(front, differences, from, to,
                              [&](std::uint64_t at, auto original, auto now) {
                                  wrote = write_changed_bytes(archive, at, original, now) || wrote;
                              });
    return wrote;
}

// Listed bodies the slots hold that the pair does not record (a friend's pair of another
// release) are recorded before any is written over: a restore cut off inside one then leaves an
// archive the pair still describes.
void record_unrecorded(const BackupPair& pair, const BackupJudgement& judgement) {
    SlotBackup slots = judgement.slots;
    if (slots.written && record_contents(slots, judgement.unrecorded)) {
        rewrite_slot_backup(pair.slots, slots);
    }
}

// `front` is the archive's front part as the run read it, and `slots_now` what its saved slots
// held: nothing has written over either since.
void put_back(File& archive, const BackupPair& pair, const BackupJudgement& judgement,
              const ArchiveFront& front, std::span<const SlotNow> slots_now) {
    const SlotBackup& slots = judgement.slots;
    record_unrecorded(pair, judgement);
    // The slots first, then the front part from its start: a restore cut off leaves the
    // original's front part up to some position and the installed one after it. Only what differs
    // is written.
    for (const SlotNow& slot : slots_now) {
        write_changed_bytes(archive, slot.saved->position, slot.saved->bytes, slot.now);
        messages::print_slot_restored(slot.saved->name_hash, slot.saved->bytes.size());
    }
    // The original header is on the disk before any of the index behind it: a power cut never
    // leaves the installed header over the original index and slots.
    const std::span<const OriginalStretch> differences = judgement.front_differences;
    if (write_back(archive, front, differences, 0,
                   std::min<std::uint64_t>(header_size, slots.front_length))) {
        archive.flush();
    }
    write_back(archive, front, differences, header_size, slots.front_length);
    messages::print_front_restored();
    // The judgement found a byte that is not the original's: something was written.
    archive.flush();
}

// What the disk gives back where the restore wrote, against what it wrote: only then is it
// restored. Only what was written is read back: every other byte was read before the writes and
// found the original's, and nothing has written there since.
void check_written(File& archive, const BackupJudgement& judgement, const ArchiveFront& front,
                   std::span<const SlotNow> slots_now) {
    const SlotBackup& slots = judgement.slots;
    const auto mismatch = [&](const std::string& what) {
        throw IoError("read back after restoring, " + what + " of " + display_name(archive.path()) +
                          " differs from the backup: the disk did not keep what was written",
                      IoProblem::device_failure, 0, archive.path());
    };
    bool front_kept = true;
    const auto check_front = [&](std::uint64_t from, std::uint64_t to) {
        for_each_piece_to_restore(
            front, judgement.front_differences, from, to,
            [&](std::uint64_t at, auto original, auto now) {
                front_kept = holds_changed_bytes(archive, at, original, now) && front_kept;
            });
    };
    check_front(0, std::min<std::uint64_t>(header_size, slots.front_length));
    check_front(header_size, slots.front_length);
    if (!front_kept) {
        mismatch("the front part");
    }
    for (const SlotNow& slot : slots_now) {
        if (!holds_changed_bytes(archive, slot.saved->position, slot.saved->bytes, slot.now)) {
            mismatch("the slot of entry " + std::to_string(slot.saved->name_hash));
        }
    }
}

// The archive's own front part; nullopt where it is none: no archive, or a damaged one.
std::optional<ArchiveFront> read_own_front(File& archive) {
    // Only a DataError becomes nullopt; an exception of another type passes on to the caller
    // instead of being taken for damage.
    try {
        if (check_signature(archive)) {
            return ArchiveFront::read(archive, read_header(archive));
        }
    } catch (const DataError&) {
    }
    return std::nullopt;
}

// No pair of backups describes the archive: says only what the archive itself shows.
void report_without_describing_pair(File& archive, const ArchiveFront& front,
                                    const BackupsBeside& beside, const BackupProblem& problem) {
    const PatchEvidence evidence =
        examine_archive(archive, front, beside, payload_replacements(), release_history());
    if (!evidence.archive_whole) {
        messages::print_archive_damaged();
    } else if (evidence.shows_patch() || evidence.recorded_size) {
        messages::print_restore_refused(problem);
    } else if (!beside.any()) {
        messages::print_nothing_to_restore_without_backups(latest_release(release_history()));
    } else {
        messages::print_cannot_tell(problem);
    }
}

}  // namespace

bool restore_archive(const fs::path& target_file) {
    const std::string name = display_name(target_file);
    if (!path_exists(target_file)) {
        messages::print_archive_missing(name);
        return false;
    }
    const BackupPair main = main_backups(target_file);
    messages::print_checking_backups(display_name(main.front), display_name(main.slots));
    messages::print_reading_archive(name);
    File archive = File::open_for_update(target_file);
    // The archive's front part is read once: the judgement, the write-back and the read-back all
    // work on these bytes. No installation or restore leaves one that cannot be read, so no pair
    // describes such an archive.
    const std::optional<ArchiveFront> front = read_own_front(archive);
    if (!front) {
        messages::print_archive_damaged();
        return false;
    }
    // The backups beside the archive are looked at once: the judgement and the evidence take this
    // look.
    const BackupsBeside beside = look_beside(target_file);
    const DescribingPair backups =
        find_describing_pair(archive, &*front, beside, payload_replacements(), release_history());
    const BackupJudgement& judgement = backups.judgement;
    if (judgement.problem) {
        report_without_describing_pair(archive, *front, beside, *judgement.problem);
        return false;
    }
    if (backups.pair.front != main.front) {
        messages::print_using_kept_backups(display_name(backups.pair.front),
                                           display_name(backups.pair.slots));
    }
    if (judgement.archive_is_original) {
        messages::print_nothing_to_restore();
        return true;
    }
    // Nothing is written, not even the slot backup, where the archive cannot be.
    archive.require_writable();
    const std::vector<SlotNow> slots_now = read_saved_slots(archive, judgement.slots);
    put_back(archive, backups.pair, judgement, *front, slots_now);
    check_written(archive, judgement, *front, slots_now);
    messages::print_restored();
    return true;
}

int run_restorer() {
    return run_player_session(
        [] {
            messages::print_restorer_banner();
            // With no path found, nothing is restored and the session goes on to its prompt. The
            // bool from restore_archive is dropped, so a refusal does not change the exit status.
            if (const std::optional<std::filesystem::path> archive = locate_archive()) {
                restore_archive(*archive);
            }
        },
        messages::restoring);
}

}  // namespace qd5
