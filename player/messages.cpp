/*
 * Builds the finished Chinese wording for what the callers report and prints it to the console,
 * except that advice_for returns its text for a caller to place in a report. Refusals share one
 * form, an error line followed by a hint line. Backup faults are worded by helpers that return
 * sentence fragments, so changing a fragment changes every message that embeds it. Nothing is
 * remembered between calls, so the screen follows the order of the calls. Statements that the
 * archive was not modified are fixed text that is not checked here: call those functions only
 * where it is true.
 */
#include "player/messages.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include "os/console.h"
#include "os/file.h"
#include "patch/backup_paths.h"

namespace qd5::messages {

namespace {

// Both titles serve the banner and the --version line, so the two show the same program name.
constexpr std::string_view installer_title = "《雾港谜城》手柄模式汉化补丁安装程序";
constexpr std::string_view restorer_title = "《雾港谜城》手柄模式汉化补丁还原程序";

// Closes each refusal in print_restore_refused. It opens by saying that the archive was not
// modified, so it fits only a refusal made before the first write.
constexpr std::string_view untouched_advice =
    "数据文件未被修改。要恢复原版游戏，请通过游戏平台验证游戏文件的完整性；之后如需汉化，请重新运"
    "行汉化补丁安装程序。";

void print_banner(std::string_view title) {
    // The parentheses matter: braces would pick the initializer-list constructor and give the two
    // characters "<=", 60 being the code of '<', instead of sixty equals signs.
    const std::string rule(60, '=');
    console::print_line(rule);
    console::print_line("  " + std::string(title));
    console::print_line(rule);
    console::print_line("");
}

// Prints and returns normally, so a caller that has more messages below must return by itself, as
// print_archive_not_found does, or the player reads two diagnoses.
void refuse(const std::string& problem, const std::string& advice) {
    console::print_line("[错误] " + problem);
    console::print_line("[提示] " + advice);
}

// Why backups do not describe the archive, as the middle of a sentence about them.
std::string fault_of_backups(const BackupProblem& problem) {
    const std::string file = display_name(problem.file);
    switch (problem.fault) {
        case BackupFault::missing:
            return "不成对（缺少 " + file + "）";
        case BackupFault::not_a_file:
            return "中的 " + file + " 不是文件";
        case BackupFault::damaged:
            return "中的 " + file + " 已损坏或不完整";
        // Here the fault leaves open whether the file is damaged or comes from another backup than
        // its partner, so both names are shown.
        case BackupFault::damaged_or_apart:
            return "中的 " + file + " 已损坏，或者与 " + display_name(problem.partner) +
                   " 不是同一次备份生成的";
        // Listed by name instead of under a default, so that a compiler that warns about unhandled
        // enumerators points here when a fault is added. All four share the wording after the
        // switch.
        case BackupFault::archive_too_short:
        case BackupFault::slots_differ:
        case BackupFault::archive_differs:
        case BackupFault::front_mixed:
            break;
    }
    // Has to read on from a subject and into a further clause: print_backups_moved_aside puts
    // "原有的备份文件" before it and "，无法用于还原…" after it.
    return "不属于当前的游戏数据文件（游戏可能更新过）";
}

// Whether `fault` is one of the backup files themselves, which says nothing of the archive: no
// hint at a game update then.
bool is_about_the_backup_files(BackupFault fault) {
    // The true cases are the ones that fault_of_backups words one by one and print_restore_refused
    // answers one by one. A new fault has to be placed in all three switches.
    switch (fault) {
        case BackupFault::missing:
        case BackupFault::not_a_file:
        case BackupFault::damaged:
        case BackupFault::damaged_or_apart:
            return true;
        case BackupFault::archive_too_short:
        case BackupFault::slots_differ:
        case BackupFault::archive_differs:
        case BackupFault::front_mixed:
            break;
    }
    return false;
}

// The folder that holds `file`, in full: a bare name lies in the current folder.
std::filesystem::path folder_of(const std::filesystem::path& file) {
    std::error_code error;
    // advice_for calls this while another failure is being explained, so the overload with an
    // error code is used: a filesystem_error thrown here would take the place of that failure.
    // Making the path absolute matters for a bare name, whose parent_path would be empty; "a.bak"
    // with D:\game as the current folder gives D:\game.
    const std::filesystem::path full = std::filesystem::absolute(file, error);
    // If the absolute path can't be had, the path as given is used, and for a bare name the folder
    // is then empty.
    return (error ? file : full).parent_path();
}

// Words the faults that concern the archive's contents. What `position` and `name_hash` mean
// depends on the fault, so read them only in the branch for that fault.
std::string archive_difference(const BackupProblem& problem) {
    switch (problem.fault) {
        case BackupFault::archive_too_short:
            // For this fault `position` carries the archive's whole length, not the place of a
            // difference.
            return "数据文件只有 " + std::to_string(problem.position) +
                   " 字节，短于备份的文件头和索引";
        case BackupFault::slots_differ:
            return "哈希 " + std::to_string(problem.name_hash) +
                   " 的槽位与备份记录的位置或长度不同";
        case BackupFault::front_mixed:
            return "文件头或索引中从位置 " + std::to_string(problem.position) +
                   " 起，原版内容与汉化补丁写入的内容交错出现，安装或还原（包括中途被打断的）都不会"
                   "留下这样的文件";
        // Left for archive_differs, which is worded below. The faults of the backup files
        // themselves would also land here, but print_restore_refused returns on those before it
        // calls this.
        default:
            break;
    }
    // A hash of 0 means that the differing byte lies in no slot but in the header or index. With
    // position 512, hash 0 gives "文件头或索引中位置 512 的字节…" and hash 77 gives "哈希 77 的槽位中位置 512 的字节…".
    const std::string where = problem.name_hash == 0
                                  ? "文件头或索引中"
                                  : "哈希 " + std::to_string(problem.name_hash) + " 的槽位中";
    return where + "位置 " + std::to_string(problem.position) +
           " 的字节既不是原版内容，也不是汉化补丁写入的内容";
}

}  // namespace

void print_installer_banner() {
    print_banner(installer_title);
}

void print_restorer_banner() {
    print_banner(restorer_title);
}

void print_archive_missing(const std::string& name) {
    console::print_line("[错误] 未在当前目录下找到游戏数据文件: " + name);
    console::print_line("请将本程序复制到游戏根目录（包含 " + std::string(game_program_name) +
                        "、" + std::string(archive_name) + " 的文件夹）下运行！");
}

// Goes from the most specific finding to the least and stops at the first that applies, so the
// player gets one cause with the advice that belongs to it.
void print_archive_not_found(const ArchiveSearch& search) {
    // Tested first because the link names the very place where the archive should be, which is
    // more exact than knowing the game folder.
    if (search.broken_link) {
        const std::string target = display_name(search.broken_link->target);
        refuse("游戏数据文件 " + display_name(search.broken_link->link) +
                   " 是一个链接，但它指向的 " + target + " 并不存在：数据文件不见了。",
               "请把数据文件放回 " + target +
                   "，或通过游戏平台验证游戏文件的完整性，然后重新运行本程序。");
        return;
    }
    if (search.game_folder_without_archive) {
        refuse("游戏文件夹 " + display_name(*search.game_folder_without_archive) + " 中有 " +
                   std::string(game_program_name) + "，却没有游戏数据文件 " +
                   std::string(archive_name) + "：数据文件不见了。",
               "请通过游戏平台验证游戏文件的完整性，找回数据文件后重新运行本程序。");
        return;
    }
    // Nothing points to the game folder, so the general message is followed by the list of the
    // places searched, which shows the player where not to put the program.
    print_archive_missing(std::string(archive_name));
    std::string folders;
    for (const std::filesystem::path& folder : search.folders_searched) {
        // The separator is left out while the list is still empty, so folders A and B become "A、B"
        // with none at either end.
        folders += (folders.empty() ? "" : "、") + display_name(folder);
    }
    console::print_line("[提示] 已查找过的文件夹: " + folders +
                        "。请找到游戏的安装文件夹，把本程序复制到那里再运行。");
    // Comes in addition to the list of folders, since it explains why the program ran in a place
    // without the game.
    if (search.run_from_zip_viewer) {
        console::print_line(
            "[提示] 本程序是在压缩包里直接打开的，只被解压到了临时文件夹中。请先把压缩包中的全部文"
            "件解压出来，再把本程序复制到游戏根目录运行。");
    }
}

void print_game_folder(const std::filesystem::path& folder, ArchiveFolder found_in) {
    // Every value other than above_program_folder gets the wording for the program's own folder,
    // so this must not be called for an archive found in the current folder.
    console::print_line((found_in == ArchiveFolder::above_program_folder
                             ? "[提示] 当前目录和本程序所在的文件夹中都没有游戏数据文件，改用上一"
                               "级的游戏文件夹: "
                             : "[提示] 当前目录下没有游戏数据文件，改用本程序所在的游戏文件夹: ") +
                        display_name(folder));
}

void print_reading_archive(const std::string& name) {
    console::print_line("[*] 正在读取游戏数据包: " + name + " ...");
}

void print_foreign_archive() {
    console::print_line("[错误] 数据包格式不匹配或已被破坏！");
    console::print_line(
        "[提示] "
        "这不是本补丁支持的游戏数据文件，或文件已损坏。数据文件没有被修改。请通过游戏平台验证"
        "游戏文件的完整性后重新运行本程序。");
}

// A warning and not a refusal: the row is skipped, and print_installed later counts it as missing.
void print_payload_missing(std::uint32_t name_hash) {
    console::print_line("[警告] 数据包中未找到哈希 " + std::to_string(name_hash) + "，已跳过");
}

void print_payload_too_large(std::uint32_t name_hash) {
    console::print_line("[错误] 补丁体积超出预留槽位: " + std::to_string(name_hash));
    console::print_line(
        "[提示] "
        "游戏版本与本补丁不符（例如游戏已更新）。数据文件没有被修改。请获取与当前游戏版本对应"
        "的汉化补丁。");
}

void print_no_payload_entry() {
    refuse("游戏数据文件中没有本补丁要替换的任何一项汉化资源，数据文件没有被修改。",
           "这多半是另一个版本或发行版的游戏。请通过游戏平台验证游戏文件的完整性；如果仍然如此，请"
           "获取与当前游戏版本对应的汉化补丁。");
}

void print_payload(PayloadOutcome outcome, std::uint32_t name_hash, std::uint64_t size) {
    // Only in_place is told apart; anything else is reported as written. A missing row must
    // therefore go to print_payload_missing and not come here.
    const std::string what = outcome == PayloadOutcome::in_place
                                 ? "  -> 文件中已是汉化内容，无需写入 [Hash: "
                                 : "  -> 已成功注入文件 [Hash: ";
    console::print_line(what + std::to_string(name_hash) + "]，体积: " + std::to_string(size) +
                        " 字节");
}

namespace {

// A content the player knows by name, and the payload table's rows that make it up.
struct InstalledContent {
    std::string_view name;
    // Zero-based indices into the outcomes given to print_installed, which follow the payload
    // table's order.
    std::vector<std::size_t> rows;
};

// Tied to the order of the payload table: if rows are added or moved there, the indices here must
// follow, or a state is shown beside the wrong name. Rows 2 and 3 form one content, so a full
// installation of four rows is summed up in three lines.
const std::array<InstalledContent, 3> installed_contents = {{
    {"Xbox / PC 通用手柄操作提示", {0}},
    {"PS4 / DualShock 手柄操作提示", {1}},
    {"档案库与教学向导（知っておきたいこと）", {2, 3}},
}};

bool in_game(const std::vector<PayloadOutcome>& outcomes, std::size_t row) {
    // The bound is tested before the element is read, so a row beyond the end of `outcomes` counts
    // as not in the game.
    return row < outcomes.size() && outcomes[row] != PayloadOutcome::missing;
}

std::string_view content_state(const InstalledContent& content,
                               const std::vector<PayloadOutcome>& outcomes) {
    const auto count = std::ranges::count_if(
        content.rows, [&](std::size_t row) { return in_game(outcomes, row); });
    // For rows {2, 3}, both present gives "已汉化", one gives the partial wording and neither gives
    // "未汉化". std::ssize is used because count_if returns a signed number.
    if (count == std::ssize(content.rows)) {
        return "已汉化";
    }
    return count == 0 ? "未汉化" : "未完整汉化（只写入了其中一部分）";
}

}  // namespace

void print_installed(const std::vector<PayloadOutcome>& outcomes, bool archive_changed) {
    // Counts rows written now together with rows that were there before, because the player cares
    // whether the content is in the game, not which run put it there.
    const auto count = std::ranges::count_if(
        outcomes, [](PayloadOutcome outcome) { return outcome != PayloadOutcome::missing; });
    const bool whole = count == std::ssize(outcomes);
    // Only chooses the wording: with three rows written and one in place, `whole` holds but this
    // does not, so the line says that all are in the game instead of claiming that all were just
    // written.
    const bool all_written = std::ranges::all_of(
        outcomes, [](PayloadOutcome outcome) { return outcome == PayloadOutcome::written; });
    console::print_line("");
    if (whole) {
        console::print_line("[+] 恭喜！全部 " + std::to_string(count) + " 个手柄模式汉化资源" +
                            (all_written ? "已成功写入游戏！" : "都已在游戏中！"));
        // Taken from the caller and not derived from the outcomes, which describe rows and not the
        // bytes of the archive.
        if (!archive_changed) {
            console::print_line(
                "[*] 游戏数据文件中已是本补丁的全部汉化内容，本次无需写入，数据文件没有被修改。");
        }
    } else {
        console::print_line("[警告] 汉化不完整：" + std::to_string(outcomes.size()) +
                            " 个手柄模式汉化资源中只有 " + std::to_string(count) +
                            " 个写入了游戏，其余的在游戏数据文件中没有找到，已跳过。");
    }
    for (const InstalledContent& content : installed_contents) {
        console::print_line("    [*] " + std::string(content.name) + "：" +
                            std::string(content_state(content, outcomes)));
    }
    console::print_line("");
    // The launch hint promises complete Chinese text, so it is given only when no row is missing;
    // otherwise the hint explains the "未汉化" label used in the list above.
    if (whole) {
        console::print_line(
            "[提示] 启动游戏时，通过 Launcher.exe 选择手柄模式（Gamepad A 或 "
            "B）即可畅享完整中文！");
    } else {
        console::print_line(
            "[提示] 标为“未汉化”的内容在游戏中仍是原文。这多半是游戏版本与本补丁不符：请通过游戏平"
            "台验证游戏文件的完整性后重新运行本程序；如果仍然如此，请获取与当前游戏版本对应的汉化"
            "补丁。");
    }
}

void print_backup_made(const std::string& front_file, const std::string& slots_file) {
    console::print_line("[+] 已自动备份原始文件索引头至: " + front_file);
    console::print_line("[+] 被汉化内容替换的原始内容已备份至: " + slots_file +
                        "（还原原版时两个备份文件都要用到，请一起保留）");
}

void print_backups_moved_aside(const BackupProblem& problem,
                               const std::vector<std::string>& moved) {
    std::string names;
    for (const std::string& name : moved) {
        names += (names.empty() ? "" : "、") + name;
    }
    // The fault is worded as in print_cannot_tell, then followed by the names under which the old
    // files are kept, so that the player can find them again.
    console::print_line("[提示] 原有的备份文件" + fault_of_backups(problem) +
                        "，无法用于还原当前的游戏数据文件；已改名保留为 " + names +
                        "，并为当前的数据文件生成了新的备份。还原时使用与数据文件相符的那一对备份；"
                        "确定不会再把数据文件换回旧的副本后，可以删除这些 .old 文件。");
}

void print_no_backup_possible(const PatchEvidence& evidence) {
    // Takes the strongest evidence first: a recognised release is named by number, such as "第 2
    // 版"; failing that, sizes that the old front backup shows to be changed; failing that, only
    // that patched content is there. `release` is read only when it is set.
    const std::string shown =
        evidence.release ? "游戏数据文件中已有汉化补丁（第 " + std::to_string(*evidence.release) +
                               " 版）写入的内容"
        : evidence.sizes_changed
            ? "原有的备份文件 " + display_name(main_backups(archive_name).front) +
                  " 显示，游戏数据文件中要汉化的几项的大小已被汉化补丁改过"
            : "游戏数据文件中已有汉化内容";
    console::print_line("[提示] " + shown +
                        "，但旁边没有与之相符的完整备份（可能已被删除或移走），因此本次不生成备份，"
                        "还原程序无法用于这个数据文件；要恢复原版游戏，请通过游戏平台验证游戏文件"
                        "的完整性。");
}

void print_slot_size_unknown(std::uint32_t name_hash) {
    // Opens like print_payload_too_large but advises differently: the recorded size may come from
    // another patch release, so the game's version can't be blamed, and restoring the original
    // files comes first.
    refuse("补丁体积超出预留槽位: " + std::to_string(name_hash),
           "游戏数据文件中已有另一个版本的汉化补丁写入的内容，而它的备份文件不在旁边，无法知道"
           "游戏原版为这一项预留的大小。数据文件没有被修改。请先通过游戏平台验证游戏文件的完整性"
           "以恢复原版，然后重新运行本程序。");
}

void print_using_kept_backups(const std::string& front_file, const std::string& slots_file) {
    console::print_line("[提示] 与游戏数据文件相符的是之前改名保留的备份 " + front_file + "、" +
                        slots_file + "，本次使用这一对备份。请保留它们，直到不再需要还原。");
}

void print_checking_backups(const std::string& front_file, const std::string& slots_file) {
    console::print_line("[*] 正在检查备份文件: " + front_file + "、" + slots_file + " ...");
}

void print_restore_refused(const BackupProblem& problem) {
    const std::string file = display_name(problem.file);
    // The faults of the backup files each have their own advice and return. Those that concern the
    // archive leave the switch and share the refusal at the end.
    switch (problem.fault) {
        case BackupFault::missing:
            refuse("未找到备份文件: " + file,
                   "还原需要汉化补丁安装程序安装时在数据文件旁生成的两个备份文件；早于本版本的安"
                   "装程序不生成 .slots_bak，没有相符备份时安装的汉化也无法还原。" +
                       std::string(untouched_advice));
            return;
        case BackupFault::not_a_file:
            refuse("备份文件的位置上不是文件: " + file,
                   file +
                       " 不是文件（多半是一个文件夹）。如果备份文件在这个文件夹里，请把它移出来，放"
                       "回与游戏数据文件相同的文件夹后重新运行本程序。" +
                       std::string(untouched_advice));
            return;
        case BackupFault::damaged:
            // The fault's technical detail is shown here, in brackets, for whoever has to diagnose
            // the damaged file.
            refuse("备份文件已损坏或不完整: " + file + "（详细信息: " + problem.detail + "）",
                   std::string(untouched_advice));
            return;
        case BackupFault::damaged_or_apart:
            refuse("备份文件 " + file + " 已损坏，或者与 " + display_name(problem.partner) +
                       " 不是同一次备份生成的",
                   std::string(untouched_advice));
            return;
        case BackupFault::archive_too_short:
        case BackupFault::slots_differ:
        case BackupFault::archive_differs:
        case BackupFault::front_mixed:
            break;
    }
    // Only faults about the archive get this far, which archive_difference relies on to word the
    // place of the mismatch.
    refuse("备份文件与当前的游戏数据文件不符: " + archive_difference(problem),
           "游戏可能在安装汉化补丁之后更新过，备份已不再适用。" + std::string(untouched_advice));
}

void print_slot_restored(std::uint32_t name_hash, std::uint64_t size) {
    console::print_line("  -> 已还原文件 [Hash: " + std::to_string(name_hash) +
                        "]，体积: " + std::to_string(size) + " 字节");
}

void print_front_restored() {
    console::print_line("  -> 已还原原始文件索引头");
}

void print_restored() {
    console::print_line("");
    console::print_line("[+] 还原完成！游戏数据文件已恢复为安装汉化补丁之前的原样。");
    console::print_line("[提示] 备份文件已保留，之后仍可重新运行汉化补丁安装程序。");
}

void print_nothing_to_restore() {
    console::print_line("[+] 游戏数据文件中没有汉化补丁写入的内容，无需还原。数据文件没有被修改。");
}

void print_nothing_to_restore_without_backups(int latest_release) {
    console::print_line(
        "[*] 没有找到备份文件，游戏数据文件中也没有本程序认识的汉化补丁内容，本程序没有可以还原的"
        "内容。数据文件没有被修改。");
    // Avoids a range from 1 to 1: a latest release of 1 gives "第 1 版", while 3 gives "第 1 至第 3 版".
    const std::string releases = latest_release == 1
                                     ? std::string("第 1 版")
                                     : "第 1 至第 " + std::to_string(latest_release) + " 版";
    console::print_line("[提示] 本程序认识汉化补丁" + releases +
                        "写入的内容。如果安装过更新版本的汉化补丁，请使用那个版本的还原程序；"
                        "也可以通过游戏平台验证游戏文件的完整性来恢复原版。");
}

void print_cannot_tell(const BackupProblem& problem) {
    refuse(
        "无法判断游戏数据文件中现在是什么内容：旁边的备份文件" + fault_of_backups(problem) +
            "，而数据文件中没有本程序认识的汉化补丁内容。数据文件没有被修改。",
        is_about_the_backup_files(problem.fault)
            ? "数据文件中可能装有本程序不认识的更新版本的汉化补丁：如果是这样，请使用那个版本的还"
              "原程序；否则请通过游戏平台验证游戏文件的完整性来恢复原版。"
            : "游戏可能在安装汉化补丁之后更新过，也可能装有本程序不认识的更新版本的汉化补丁：后者请"
              "使用那个版本的还原程序；否则请通过游戏平台验证游戏文件的完整性来恢复原版。");
}

void print_archive_damaged() {
    refuse("游戏数据文件已损坏或不完整，数据文件没有被修改。",
           "请通过游戏平台验证游戏文件的完整性；之后如需汉化，请重新运行汉化补丁安装程序。");
}

std::string advice_for(Remedy remedy, const std::filesystem::path& file) {
    // Compares the file name alone, so the archive is recognised in whichever folder it was found.
    // A backup or temporary file whose name merely begins with the archive's name does not match.
    const bool is_archive = file.filename() == archive_name;
    const std::string named = (is_archive ? "游戏数据文件 " : "文件 ") + display_name(file);
    // Both programs write every other file before they first write the archive, and only then
    // the archive: a failure about another file leaves the archive as it was.
    const std::string untouched = is_archive ? "" : "游戏数据文件没有被修改。";
    switch (remedy) {
        case Remedy::verify_game_files:
            return "游戏数据文件已损坏或不完整。请通过游戏平台验证游戏文件的完整性后重新运行本程序"
                   "。";
        case Remedy::get_the_patch_again:
            return "本补丁程序自带的汉化资源已损坏。请重新下载本补丁。";
        // The likely holder depends on the file: the running game or its launcher for the archive,
        // an antivirus or sync program for the others.
        case Remedy::close_the_holder:
            return named + " 正被其他程序占用" +
                   (is_archive
                        ? "（游戏可能正在运行）。请关闭游戏及其启动器后重新运行本程序。"
                        : "。请关闭占用它的程序（例如杀毒软件或云同步软件）后重新运行本程序。");
        case Remedy::wait_for_our_other_run:
            return named +
                   " 正被另一个正在运行的汉化补丁安装程序或还原程序使用。请等它运行完毕并关闭它的"
                   "窗口后，再重新运行本程序。";
        case Remedy::get_permission:
            return "没有权限修改" + named + "。" + untouched +
                   "请确认该文件不是只读的；如果游戏安装在受保护的文件夹（如 Program "
                   "Files）中，请"
                   "右键本程序选择“以管理员身份运行”。";
        // Names the folder instead of the file, because the right that is lacking is to create or
        // rename files there, and the file may not exist yet.
        case Remedy::get_folder_permission:
            return "没有权限在游戏文件夹 " + display_name(folder_of(file)) +
                   " 中新建或改名文件：这个文件夹不允许写入。" + untouched +
                   "如果游戏安装在受保护的文件夹（如 "
                   "Program Files）中，请右键本程序选择“以管理员身份运行”；否则请在该文件夹的“属"
                   "性”中检查权限。";
        case Remedy::fix_the_folder:
            return named + " 的位置上是一个文件夹，而不是文件。" +
                   (is_archive ? "请确认本程序位于正确的游戏目录中。"
                               : "请将这个文件夹改名或移走后重新运行本程序。");
        case Remedy::free_disk_space:
            return "磁盘空间不足。" + untouched + "请清理出一些空间后重新运行本程序。";
        case Remedy::check_the_disk:
            return "读写磁盘时发生硬件错误。请检查磁盘后重新运行本程序；如果问题依旧，请通过游戏平"
                   "台验证游戏文件的完整性。";
        // Leaves the switch for the general text below, which also gives the function a result
        // after it.
        case Remedy::try_again:
            break;
    }
    // The archive is described without its name, any other file with it: x.bak gives "读写文件 x.bak
    // 时出错。游戏数据文件没有被修改。" before the request to try again.
    return "读写" + (is_archive ? std::string("游戏数据文件") : named + " ") + "时出错。" +
           untouched + "请重新运行本程序；如果问题依旧，请将下面的详细信息反馈给我们。";
}

void print_exception_report(std::string_view activity, std::string_view advice,
                            std::string_view details) {
    // Puts activity, advice and details into one line. The advice comes before the technical
    // details, so the player reads first what to do.
    console::print_line("[异常] " + std::string(activity) + "过程中发生错误: " +
                        std::string(advice) + "（详细信息: " + std::string(details) + "）");
}

void print_version(PlayerProgram program) {
    // The title is made a std::string first, since neither a string_view nor two literals could be
    // joined by + here.
    console::print_line(
        std::string(program == PlayerProgram::installer ? installer_title : restorer_title) +
        " 版本 " + QD5_VERSION);
}

void print_help(PlayerProgram program) {
    // The help opens with the version line, so a player who passes on its text also tells which
    // version it came from.
    print_version(program);
    const std::string archive(archive_name);
    console::print_line(
        program == PlayerProgram::installer
            ? "[提示] 本程序为游戏数据文件 " + archive +
                  " 安装手柄模式的简体中文汉化，并在它旁边备份被替换的原始内容，之后可用还原程序恢"
                  "复原版。"
            : "[提示] 本程序用汉化补丁安装程序在游戏数据文件 " + archive +
                  " 旁生成的备份文件，把它恢复为安装汉化补丁之前的原样。");
    console::print_line("[提示] 用法：将本程序复制到游戏根目录（包含 " +
                        std::string(game_program_name) + "、" + archive +
                        " 的文件夹）下，双击运行，或在命令行中不带参数运行。");
    console::print_line(
        "[提示] 选项：--help（或 -h、/?）显示本说明，--version "
        "显示版本，两者都不读取也不修改任何文件。除此之外不接受任何选项，带其他参数运行与不带参数"
        "相同。");
}

}  // namespace qd5::messages
