#include "restore/restore.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "archive/backup_judgement.h"
#include "archive/backup_paths.h"
#include "archive/errors.h"
#include "archive/file.h"
#include "archive/slot_backup.h"
#include "installer/payloads/payloads.h"
#include "player/archive_location.h"
#include "player/messages.h"
#include "player/player_session.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t copy_chunk = std::size_t{1} << 20;

void put_back(File& archive, const fs::path& front_file, const SlotBackup& slots) {
    for (const SavedSlot& slot : slots.slots) {
        archive.write_at(slot.position, slot.bytes);
        messages::print_slot_restored(slot.name_hash, slot.bytes.size());
    }
    File front = File::open_for_reading(front_file);
    Bytes chunk(static_cast<std::size_t>(std::min<std::uint64_t>(copy_chunk, slots.front_length)));
    for (std::uint64_t at = 0; at < slots.front_length; at += chunk.size()) {
        const auto piece = std::span(chunk).first(static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk.size(), slots.front_length - at)));
        front.read_at(at, piece);
        archive.write_at(at, piece);
    }
    messages::print_front_restored();
    archive.flush();
}

// What the disk gives back, against the CRCs the backup recorded: only then is it restored.
void check_written(File& archive, const SlotBackup& slots) {
    const auto mismatch = [&](const std::string& what) {
        throw IoError("read back after restoring, " + what + " of " + display_name(archive.path()) +
                          " differs from the backup: the disk did not keep what was written",
                      IoProblem::device_failure, 0, archive.path());
    };
    if (crc32_of_start(archive, slots.front_length) != slots.front_crc) {
        mismatch("the front part");
    }
    for (const SavedSlot& slot : slots.slots) {
        Bytes now(slot.bytes.size());
        archive.read_at(slot.position, now);
        if (now != slot.bytes) {
            mismatch("the slot of entry " + std::to_string(slot.name_hash));
        }
    }
}

}  // namespace

bool restore_archive(const fs::path& target_file) {
    const std::string name = display_name(target_file);
    if (!path_exists(target_file)) {
        messages::print_archive_missing(name);
        return false;
    }
    const fs::path front_file = front_backup_path(target_file);
    const fs::path slots_file = slot_backup_path(target_file);
    for (const fs::path& file : {front_file, slots_file}) {
        if (!path_exists(file)) {
            messages::print_restore_refused({BackupFault::missing, file, 0, 0, {}});
            return false;
        }
    }

    messages::print_checking_backups(display_name(front_file), display_name(slots_file));
    messages::print_reading_archive(name);
    File archive = File::open_existing(target_file);
    const BackupJudgement judgement = judge_backups(archive, target_file, payload_replacements());
    if (judgement.problem) {
        messages::print_restore_refused(*judgement.problem);
        return false;
    }
    put_back(archive, front_file, judgement.slots);
    check_written(archive, judgement.slots);
    messages::print_restored();
    return true;
}

int run_restorer() {
    return run_player_session(
        [] {
            messages::print_restorer_banner();
            if (const std::optional<std::filesystem::path> archive = locate_archive()) {
                restore_archive(*archive);
            }
        },
        messages::restoring);
}

}  // namespace qd5
