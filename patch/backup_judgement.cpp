#include "patch/backup_judgement.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/byte_compare.h"
#include "base/errors.h"
#include "os/piece_reader.h"
#include "patch/front_backup.h"
#include "patch/front_walk.h"
#include "patch/installation_model.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

// A judgement that the backups do not describe the archive, for `problem`.
BackupJudgement refusal(BackupProblem problem) {
    BackupJudgement judgement;
    judgement.problem = std::move(problem);
    return judgement;
}

BackupProblem damaged(const fs::path& file, const std::string& detail) {
    return {.fault = BackupFault::damaged, .file = file, .detail = detail};
}

// The front-part backup's CRC-32 is `crc`, not the `recorded` one: the file was damaged, or taken
// by another run than the slot backup. Nothing tells which.
BackupProblem front_apart(const BackupPair& pair, std::uint32_t crc, std::uint32_t recorded) {
    return {.fault = BackupFault::damaged_or_apart,
            .file = pair.front,
            .partner = pair.slots,
            .detail = "the CRC-32 of " + display_name(pair.front) + " is " + std::to_string(crc) +
                      ", " + display_name(pair.slots) + " recorded " + std::to_string(recorded) +
                      ": it is damaged, or not the front part taken with that slot backup"};
}

std::optional<BackupProblem> check_file(const BackupFile& file) {
    if (!file.taken()) {
        return BackupProblem{.fault = BackupFault::missing,
                             .file = file.path,
                             .detail = "no file " + display_name(file.path)};
    }
    if (!file.is_file()) {
        return BackupProblem{.fault = BackupFault::not_a_file,
                             .file = file.path,
                             .detail = display_name(file.path) + " is not a regular file"};
    }
    return std::nullopt;
}

std::string describe(const SlotExtent& extent) {
    return "hash " + std::to_string(extent.name_hash) + ", " + std::to_string(extent.length) +
           " bytes at " + std::to_string(extent.position);
}

std::optional<BackupProblem> compare_slot_records(const std::vector<SlotExtent>& expected,
                                                  const SlotBackup& slots) {
    for (std::size_t i = 0; i < std::max(expected.size(), slots.slots.size()); ++i) {
        const std::optional<SlotExtent> want =
            i < expected.size() ? std::optional(expected[i]) : std::nullopt;
        const std::optional<SlotExtent> have =
            i < slots.slots.size()
                ? std::optional(SlotExtent{slots.slots[i].name_hash, slots.slots[i].position,
                                           slots.slots[i].bytes.size()})
                : std::nullopt;
        if (want != have) {
            const std::uint32_t hash = want ? want->name_hash : have->name_hash;
            return BackupProblem{.fault = BackupFault::slots_differ,
                                 .name_hash = hash,
                                 .detail = "slot " + std::to_string(i) + ": the archive's is " +
                                           (want ? describe(*want) : "none") + ", the backup's " +
                                           (have ? describe(*have) : "none")};
        }
    }
    return std::nullopt;
}

// The first position inside the saved slots where the archive holds neither the saved byte nor
// that of a recorded content, and whether any byte is not the saved one.
struct SlotComparison {
    std::optional<BackupProblem> problem;
    bool differs = false;
};

SlotComparison compare_slots(File& archive, const SlotBackup& slots,
                             const InstallationModel& model) {
    SlotComparison comparison;
    for (const SavedSlot& slot : slots.slots) {
        PieceReader pieces(archive, slot.position, slot.bytes.size());
        while (pieces.next()) {
            const auto now_piece = pieces.piece();
            const auto done = static_cast<std::size_t>(pieces.position() - slot.position);
            const auto was_piece = std::span(slot.bytes).subspan(done, now_piece.size());
            if (same_bytes(now_piece, was_piece)) {
                continue;
            }
            comparison.differs = true;
            for (std::size_t i = 0; i < now_piece.size(); ++i) {
                const std::uint64_t position = slot.position + done + i;
                if (now_piece[i] != was_piece[i] && !model.content_holds(position, now_piece[i])) {
                    comparison.problem = foreign_byte(position, slot.name_hash);
                    return comparison;
                }
            }
        }
    }
    return comparison;
}

// An installation flushes every slot before it writes its header, and a restore flushes the
// original header before it writes the index: an installation's header at `position` while every
// other byte is the original's is left by neither, wherever a crash or a power cut stops it.
BackupProblem header_before_slots(std::uint64_t position) {
    return {.fault = BackupFault::front_mixed,
            .position = position,
            .detail = "at " + std::to_string(position) +
                      " the header is what an installation writes, while the index and every slot "
                      "hold the original: no installation or restore, cut off or not, leaves that"};
}

// The hashes whose records the judgement reads: the program's own, then any other a recorded
// content names.
std::vector<std::uint32_t> hashes_to_find(std::span<const Replacement> replacements,
                                          const SlotBackup& slots) {
    // The program's hashes must stay in front, in the order of the replacements: compare_archive
    // takes the first replacements.size() records found as theirs. Further hashes are only
    // appended, each once.
    std::vector<std::uint32_t> hashes = name_hashes(replacements);
    if (slots.written) {
        for (const SavedSlot& content : *slots.written) {
            if (std::ranges::find(hashes, content.name_hash) == hashes.end()) {
                hashes.push_back(content.name_hash);
            }
        }
    }
    return hashes;
}

// The slot backup is whole and the front-part backup, of the length it recorded, is an
// archive's front part; what remains is whether it is the one recorded and they describe the
// archive. Its front part is `held` when the caller has it already.
void compare_archive(File& archive, const ArchiveFront* held, File& front_file,
                     const BackupFront& backup, std::span<const std::uint32_t> hashes,
                     std::span<const Replacement> replacements,
                     std::span<const ReleaseBody> history, const BackupPair& pair,
                     BackupJudgement& judgement) {
    const ArchiveHeader& header = backup.header;
    const std::uint64_t archive_size = archive.size();
    const SlotBackup& slots = judgement.slots;
    const auto original_entries = std::span(backup.found).first(replacements.size());
    std::optional<BackupProblem> problem =
        compare_slot_records(slots_to_save(header, original_entries, archive_size), slots);
    const InstallationModel model(backup, hashes, slots, replacements, history, archive);

    FrontComparison front;
    if (!problem) {
        front = compare_front(archive, held, front_file, backup, model);
    } else {
        front.backup_crc = stream_front(front_file, header, {});
    }
    if (front.backup_crc != slots.front_crc) {
        judgement.problem = front_apart(pair, front.backup_crc, slots.front_crc);
        return;
    }
    problem = problem ? problem : front.problem;
    SlotComparison slots_now;
    if (!problem) {
        slots_now = compare_slots(archive, slots, model);
        problem = slots_now.problem;
    }
    if (!problem && front.installed_header_alone && !slots_now.differs) {
        problem = header_before_slots(*front.installed_header_alone);
    }
    judgement.problem = problem;
    judgement.original_entries.assign(original_entries.begin(), original_entries.end());
    judgement.archive_is_original = !problem && !front.differs && !slots_now.differs;
    judgement.front_installed = !problem && front.as_installed;
    judgement.unrecorded.assign(model.unrecorded().begin(), model.unrecorded().end());
    judgement.front_differences = std::move(front.differences);
}

// Judges with the archive's front part held by the caller, or read here when `held` is null.
BackupJudgement judge(File& archive, const ArchiveFront* held, const PairBeside& beside,
                      std::span<const Replacement> replacements,
                      std::span<const ReleaseBody> history) {
    for (const BackupFile& file : {beside.front, beside.slots}) {
        if (auto problem = check_file(file)) {
            return refusal(*problem);
        }
    }
    const BackupPair pair = beside.names();

    BackupJudgement judgement;
    try {
        File slots_file = File::open_for_reading(pair.slots);
        judgement.slots = read_slot_backup(slots_file);
    } catch (const DataError& error) {
        return refusal(damaged(pair.slots, error.what()));
    }

    File front_file = File::open_for_reading(pair.front);
    const std::uint64_t front_length = beside.front.look.size;
    // The slot backup, whole, recorded the front part's length: a front part of another length
    // was cut short or added to.
    if (front_length != judgement.slots.front_length) {
        return refusal(damaged(pair.front, display_name(pair.front) + " is " +
                                               std::to_string(front_length) + " bytes long, " +
                                               display_name(pair.slots) + " recorded " +
                                               std::to_string(judgement.slots.front_length)));
    }
    const std::uint64_t archive_size = archive.size();
    if (archive_size < front_length) {
        return refusal({.fault = BackupFault::archive_too_short,
                        .position = archive_size,
                        .detail = "the archive ends at " + std::to_string(archive_size) +
                                  ", before the backed-up front part's " +
                                  std::to_string(front_length) + " bytes"});
    }
    const std::vector<std::uint32_t> hashes = hashes_to_find(replacements, judgement.slots);
    std::optional<BackupFront> backup;
    try {
        backup = read_backup_front(front_file, front_length, hashes);
    } catch (const DataError& error) {
        // A CRC other than the recorded one says as much and more of a bad front part.
        if (const std::uint32_t crc = crc32_of_start(front_file, front_length);
            crc != judgement.slots.front_crc) {
            return refusal(front_apart(pair, crc, judgement.slots.front_crc));
        }
        return refusal(damaged(pair.front, error.what()));
    }

    compare_archive(archive, held, front_file, *backup, hashes, replacements, history, pair,
                    judgement);
    return judgement;
}

}  // namespace

BackupJudgement judge_backups(File& archive, const PairBeside& pair,
                              std::span<const Replacement> replacements,
                              std::span<const ReleaseBody> history) {
    return judge(archive, nullptr, pair, replacements, history);
}

BackupJudgement judge_backups(File& archive, const ArchiveFront& front, const PairBeside& pair,
                              std::span<const Replacement> replacements,
                              std::span<const ReleaseBody> history) {
    return judge(archive, &front, pair, replacements, history);
}

DescribingPair find_describing_pair(File& archive, const ArchiveFront* front,
                                    const BackupsBeside& beside,
                                    std::span<const Replacement> replacements,
                                    std::span<const ReleaseBody> history) {
    DescribingPair main{beside.main.names(),
                        judge(archive, front, beside.main, replacements, history)};
    if (!main.judgement.problem) {
        return main;
    }
    for (const PairBeside& pair : beside.kept) {
        BackupJudgement judgement = judge(archive, front, pair, replacements, history);
        if (!judgement.problem) {
            return {pair.names(), std::move(judgement)};
        }
    }
    return main;
}

}  // namespace qd5
