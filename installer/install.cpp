#include "install.h"

#include <string>

#include "console.h"
#include "file.h"
#include "game_folder.h"
#include "header.h"
#include "index.h"
#include "original_backup.h"
#include "payloads/payloads.h"
#include "replacement.h"

namespace qd5 {

namespace {

void print_missing(std::uint32_t name_hash) {
    console::print_line("[警告] 数据包中未找到哈希 " + std::to_string(name_hash) + "，已跳过");
}

void report_refusal(const ReplacementPlan& plan) {
    for (const PlannedWrite& write : plan.writes) {
        if (!write.record) {
            print_missing(write.name_hash);
        }
    }
    console::print_line("[错误] 补丁体积超出预留槽位: " + std::to_string(*plan.refused));
}

int write_payloads(File& archive, const ReplacementPlan& plan) {
    int patched_count = 0;
    for (const PlannedWrite& write : plan.writes) {
        if (!write.record) {
            print_missing(write.name_hash);
            continue;
        }
        archive.write_at(write.position, write.stored);
        ++patched_count;
        console::print_line("  -> 已成功注入文件 [Hash: " + std::to_string(write.name_hash) +
                            "]，体积: " + std::to_string(write.stored.size()) + " 字节");
    }
    return patched_count;
}

void print_summary(int patched_count) {
    console::print_line("");
    console::print_line("[+] 恭喜！全部 " + std::to_string(patched_count) +
                        " 个手柄模式汉化资源已成功写入游戏！");
    console::print_line("    [*] Xbox / PC 通用手柄操作提示：已汉化");
    console::print_line("    [*] PS4 / DualShock 手柄操作提示：已汉化");
    console::print_line("    [*] 档案库与教学向导（知っておきたいこと）：已汉化");
    console::print_line("");
    console::print_line(
        "[提示] 启动游戏时，通过 Launcher.exe 选择手柄模式（Gamepad A 或 B）即可畅享完整中文！");
}

}  // namespace

bool install_patch(const std::filesystem::path& target_file) {
    const std::string name = display_name(target_file);
    print_banner("《雾港谜城》手柄模式汉化补丁安装程序");
    if (!path_exists(target_file)) {
        print_archive_missing(name);
        return false;
    }

    console::print_line("[*] 正在读取游戏数据包: " + name + " ...");
    File archive = File::open_existing(target_file);
    if (!check_signature(archive)) {
        console::print_line("[错误] 数据包格式不匹配或已被破坏！");
        return false;
    }
    const ArchiveHeader header = read_header(archive);
    const ArchiveIndex index = read_index(archive, header);

    // Everything that could refuse is settled here, before any backup or archive write.
    check_block_sizes(index);
    const std::vector<Replacement>& replacements = payload_replacements();
    const ReplacementPlan plan = plan_replacements(header, index, archive.size(), replacements);
    if (plan.refused) {
        report_refusal(plan);
        return false;
    }

    keep_original_backed_up(archive, target_file, header, index, plan, replacements);
    const int patched_count = write_payloads(archive, plan);
    write_header(archive, header);
    write_index(archive, header, plan.new_index);
    archive.flush();
    print_summary(patched_count);
    return true;
}

}  // namespace qd5
