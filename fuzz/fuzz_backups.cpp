// A restore, then an installation, on a mutated game folder: an archive with a mutated pair of
// backups beside it (folder_input.h). Beyond not crashing (the only failures are refusals and
// our format errors; anything else escapes and aborts):
//  - the restore writes to the archive only when judge_backups says the backups describe it, and
//    then leaves the front part and the saved slots exactly as the backups hold them;
//  - neither program changes or deletes a backup: its bytes stay in the folder, under its own
//    name or moved aside to a ".old" name;
//  - an installation that refuses writes nothing at all; one that goes through leaves backups
//    that describe the archive, or none under the backups' names.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "base/errors.h"
#include "fuzz/folder_input.h"
#include "fuzz/property.h"
#include "fuzz/scratch_files.h"
#include "installer/install.h"
#include "os/file.h"
#include "os/whole_file.h"
#include "patch/backup_judgement.h"
#include "patch/backup_paths.h"
#include "patch/backups_beside.h"
#include "patch/game_files.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "patch/release_history.h"
#include "restore/restore.h"

namespace qd5::fuzz {

namespace {

namespace fs = std::filesystem;

using FolderBytes = std::map<std::string, Bytes>;

fs::path archive_path() {
    return scratch_folder() / qd5::archive_name;
}

FolderBytes snapshot() {
    FolderBytes files;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch_folder())) {
        files[entry.path().filename().string()] = read_whole_file(entry.path());
    }
    return files;
}

FolderBytes without_archive(FolderBytes files) {
    files.erase(archive_path().filename().string());
    return files;
}

template <class Run>
bool run_quietly(Run run) {
    try {
        return run();
    } catch (const OutOfRangeError&) {
    } catch (const ShortReadError&) {
    } catch (const MalformedArchiveError&) {
    }
    return false;
}

bool backups_describe_archive() {
    File archive = File::open_existing(archive_path());
    return !judge_backups(archive, look_at_pair(main_backups(archive_path())),
                          payload_replacements(), release_history())
                .problem;
}

// Whether `now` is the slot backup `was` with what an installation wrote added to it.
bool records_more(const Bytes& was, const Bytes& now) {
    try {
        const SlotBackup before = parse_slot_backup(was);
        const SlotBackup after = parse_slot_backup(now);
        return before.front_length == after.front_length && before.front_crc == after.front_crc &&
               before.slots == after.slots && after.written &&
               std::ranges::all_of(before.written.value_or(std::vector<SavedSlot>{}),
                                   [&](const SavedSlot& content) {
                                       return std::ranges::find(*after.written, content) !=
                                              after.written->end();
                                   });
    } catch (const SlotBackupError&) {
        return false;
    }
}

void require_backups_kept(const FolderBytes& before, const FolderBytes& after) {
    const std::string slots_name = main_backups(archive_path()).slots.filename().string();
    for (const auto& [name, bytes] : before) {
        if (name == archive_path().filename().string()) {
            continue;
        }
        const bool kept = std::ranges::any_of(after, [&](const auto& file) {
            return file.first.starts_with(name) && file.second == bytes &&
                   (file.first == name ||
                    file.first.substr(name.size()).starts_with(kept_backup_suffix));
        });
        const auto now = after.find(name);
        require(
            kept || (name == slots_name && now != after.end() && records_more(bytes, now->second)),
            "a backup's bytes stay in the folder, under its name or a .old name, or a slot "
            "backup records more of what was written");
    }
}

void check_restore() {
    const bool describes = backups_describe_archive();
    const FolderBytes before = snapshot();
    const bool restored = run_quietly([] { return restore_archive(archive_path()); });
    const FolderBytes after = snapshot();
    const std::string archive_name = archive_path().filename().string();
    require(without_archive(after) == without_archive(before), "a restore changes no backup");
    if (!describes) {
        require(!restored && after == before,
                "a restore without backups that describe the archive writes nothing");
        return;
    }
    require(restored, "backups that describe the archive restore it");
    const Bytes& archive = after.at(archive_name);
    const Bytes& front = after.at(main_backups(archive_name).front.string());
    require(
        archive.size() >= front.size() && std::equal(front.begin(), front.end(), archive.begin()),
        "a restore puts back the front part");
    const SlotBackup slots = parse_slot_backup(after.at(main_backups(archive_name).slots.string()));
    for (const SavedSlot& slot : slots.slots) {
        const auto at = archive.begin() + static_cast<std::ptrdiff_t>(slot.position);
        require(slot.position + slot.bytes.size() <= archive.size() &&
                    std::equal(slot.bytes.begin(), slot.bytes.end(), at),
                "a restore puts back every saved slot");
    }
}

void check_install() {
    const FolderBytes before = snapshot();
    const bool installed = run_quietly([] { return install_patch(archive_path()); });
    const FolderBytes after = snapshot();
    require_backups_kept(before, after);
    if (!installed) {
        require(after == before, "a refused installation writes nothing");
        return;
    }
    // Once our contents are in the archive, foreign backups stay as they were and none is made.
    require(backups_describe_archive() || without_archive(after) == without_archive(before),
            "an installation leaves backups that describe the archive, or leaves the folder alone");
}

void restore_and_install(std::span<const std::uint8_t> input) {
    empty_folder(scratch_folder());
    const FolderInput folder = split_input(input);
    write_whole_file(archive_path(), folder.archive);
    if (folder.front_backup) {
        write_whole_file(main_backups(archive_path()).front, *folder.front_backup);
    }
    if (folder.slot_backup) {
        write_whole_file(main_backups(archive_path()).slots, *folder.slot_backup);
    }
    check_restore();
    check_install();
}

}  // namespace

}  // namespace qd5::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qd5::fuzz::restore_and_install(std::span(data, size));
    return 0;
}
