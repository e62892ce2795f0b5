#include "original_backup.h"

#include <string>
#include <vector>

#include "atomic_file.h"
#include "backup_judgement.h"
#include "backup_paths.h"
#include "console.h"
#include "slot_backup.h"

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
    File file = File::open_for_reading(slots_file);
    Bytes bytes(static_cast<std::size_t>(file.size()));
    file.read_at(0, bytes);
    return bytes == serialise_slot_backup(fresh);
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

std::string reason_for(const BackupProblem& problem) {
    const std::string file = display_name(problem.file);
    switch (problem.fault) {
        case BackupFault::missing:
            return "不成对（缺少 " + file + "）";
        case BackupFault::not_a_file:
            return "中的 " + file + " 不是文件";
        case BackupFault::damaged:
            return "中的 " + file + " 已损坏或不完整";
        case BackupFault::not_together:
            return "不是同一次备份生成的";
        case BackupFault::archive_too_short:
        case BackupFault::slots_differ:
        case BackupFault::archive_differs:
            break;
    }
    return "不属于当前的游戏数据文件（游戏可能更新过）";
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

void keep_original_backed_up(File& archive, const fs::path& target_file,
                             const ArchiveHeader& header, const ArchiveIndex& index,
                             const ReplacementPlan& plan,
                             std::span<const Replacement> replacements) {
    const fs::path front_file = front_backup_path(target_file);
    const fs::path slots_file = slot_backup_path(target_file);
    clear_temporaries(front_file, slots_file);
    const BackupJudgement judgement = judge_backups(archive, target_file, replacements);
    if (!judgement.problem) {
        return;
    }

    Bytes front(static_cast<std::size_t>(header.data_pos));
    archive.read_at(0, front);
    const SlotBackup fresh = take_slot_backup(archive, header, index, front, replacements);
    const bool any_there = path_exists(front_file) || path_exists(slots_file);
    if (!is_left_by_cut_off_run(front_file, slots_file, fresh)) {
        if (holds_our_contents(archive, plan)) {
            console::print_line(
                "[提示] "
                "游戏数据文件中已有汉化内容，但旁边没有与之相符的备份文件，因此本次不生成备份"
                "，还原程序无法用于这个数据文件；要恢复原版游戏，请通过游戏平台验证游戏文件的完整性"
                "。");
            return;
        }
        if (any_there) {
            const std::string reason = reason_for(*judgement.problem);
            const std::string moved = move_aside(front_file, slots_file);
            console::print_line("[提示] 原有的备份文件" + reason +
                                "，无法用于还原当前的游戏数据文件；已改名保留为 " + moved +
                                "，并重新备份当前的数据文件。还原时将使用新的备份，确认不再需要后"
                                "可以删除这些 .old 文件。");
        }
        write_slot_backup(slots_file, fresh);
    }
    write_file_atomically(front_file, front);
    console::print_line("[+] 已自动备份原始文件索引头至: " + display_name(front_file));
}

}  // namespace qd5
