#include "restore.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "backup_judgement.h"
#include "backup_paths.h"
#include "console.h"
#include "errors.h"
#include "file.h"
#include "game_folder.h"
#include "payloads/payloads.h"
#include "slot_backup.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t copy_chunk = std::size_t{1} << 20;

constexpr std::string_view untouched_advice =
    "数据文件未被修改。要恢复原版游戏，请通过游戏平台验证游戏文件的完整性；之后如需汉化，请重新运"
    "行汉化补丁安装程序。";

void refuse(const std::string& problem, const std::string& advice) {
    console::print_line("[错误] " + problem);
    console::print_line("[提示] " + advice);
}

void refuse_missing(const fs::path& file) {
    refuse("未找到备份文件: " + display_name(file),
           "还原需要汉化补丁安装程序安装时在数据文件旁生成的两个备份文件；早于本版本的安装程序不"
           "生成 .slots_bak，没有相符备份时安装的汉化也无法还原。" +
               std::string(untouched_advice));
}

std::string archive_difference(const BackupProblem& problem) {
    switch (problem.fault) {
        case BackupFault::archive_too_short:
            return "数据文件只有 " + std::to_string(problem.position) +
                   " 字节，短于备份的文件头和索引";
        case BackupFault::slots_differ:
            return "哈希 " + std::to_string(problem.name_hash) +
                   " 的槽位与备份记录的位置或长度不同";
        default:
            break;
    }
    const std::string where = problem.name_hash == 0
                                  ? "文件头或索引中"
                                  : "哈希 " + std::to_string(problem.name_hash) + " 的槽位中";
    return where + "位置 " + std::to_string(problem.position) +
           " 的字节既不是原版内容，也不是汉化补丁写入的内容";
}

void report_problem(const BackupProblem& problem) {
    const std::string file = display_name(problem.file);
    switch (problem.fault) {
        case BackupFault::missing:
            refuse_missing(problem.file);
            return;
        case BackupFault::not_a_file:
            refuse("备份文件的位置上不是文件: " + file, std::string(untouched_advice));
            return;
        case BackupFault::damaged:
            refuse("备份文件已损坏或不完整: " + file + "（详细信息: " + problem.detail + "）",
                   std::string(untouched_advice));
            return;
        case BackupFault::not_together:
            refuse("两个备份文件不是同一次备份生成的: " + file, std::string(untouched_advice));
            return;
        case BackupFault::archive_too_short:
        case BackupFault::slots_differ:
        case BackupFault::archive_differs:
            break;
    }
    refuse("备份文件与当前的游戏数据文件不符: " + archive_difference(problem),
           "游戏可能在安装汉化补丁之后更新过，备份已不再适用。" + std::string(untouched_advice));
}

void put_back(File& archive, const fs::path& front_file, const SlotBackup& slots) {
    for (const SavedSlot& slot : slots.slots) {
        archive.write_at(slot.position, slot.bytes);
        console::print_line("  -> 已还原文件 [Hash: " + std::to_string(slot.name_hash) +
                            "]，体积: " + std::to_string(slot.bytes.size()) + " 字节");
    }
    File front = File::open_for_reading(front_file);
    Bytes chunk(static_cast<std::size_t>(std::min<std::uint64_t>(copy_chunk, slots.front_length)));
    for (std::uint64_t at = 0; at < slots.front_length; at += chunk.size()) {
        const auto piece = std::span(chunk).first(static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk.size(), slots.front_length - at)));
        front.read_at(at, piece);
        archive.write_at(at, piece);
    }
    console::print_line("  -> 已还原原始文件索引头");
    archive.flush();
}

// What the disk gives back, against the CRCs the backup recorded: only then is it restored.
void check_written(File& archive, const SlotBackup& slots) {
    const auto mismatch = [&](const std::string& what) {
        throw IoError("read back after restoring, " + what + " of " + display_name(archive.path()) +
                          " differs from the backup: the disk did not keep what was written",
                      IoProblem::device_failure, 0);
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

void print_summary() {
    console::print_line("");
    console::print_line("[+] 还原完成！游戏数据文件已恢复为安装汉化补丁之前的原样。");
    console::print_line(
        "[提示] 备份文件已保留，之后仍可重新运行汉化补丁安装程序（安装新版汉化补丁前，请先运行"
        "本程序）。");
}

}  // namespace

bool restore_archive(const fs::path& target_file) {
    const std::string name = display_name(target_file);
    print_banner("《雾港谜城》手柄模式汉化补丁还原程序");
    if (!path_exists(target_file)) {
        print_archive_missing(name);
        return false;
    }
    const fs::path front_file = front_backup_path(target_file);
    const fs::path slots_file = slot_backup_path(target_file);
    for (const fs::path& file : {front_file, slots_file}) {
        if (!path_exists(file)) {
            refuse_missing(file);
            return false;
        }
    }

    console::print_line("[*] 正在检查备份文件: " + display_name(front_file) + "、" +
                        display_name(slots_file) + " ...");
    console::print_line("[*] 正在读取游戏数据包: " + name + " ...");
    File archive = File::open_existing(target_file);
    const BackupJudgement judgement = judge_backups(archive, target_file, payload_replacements());
    if (judgement.problem) {
        report_problem(*judgement.problem);
        return false;
    }
    put_back(archive, front_file, judgement.slots);
    check_written(archive, judgement.slots);
    print_summary();
    return true;
}

}  // namespace qd5
