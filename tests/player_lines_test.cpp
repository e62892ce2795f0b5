// The player's lines, each compared whole in the test process: the one place that spells out
// their wording, as the tests of the programs' runs take it from player/. Every fault of backups
// in the three messages that name one, what an archive without a describing pair shows, the
// advice for each remedy, the report of an unexpected error, and what a run says on its way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "os/file.h"
#include "patch/backup_problem.h"
#include "patch/game_files.h"
#include "patch/patch_evidence.h"
#include "player/error_report.h"
#include "player/messages.h"
#include "player/remedy.h"
#include "tests/support/backup_names.h"
#include "tests/support/player_text.h"
#include "tests/support/printed.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;

// What `print` writes; nothing of it may go to standard error.
std::string output_of(const std::function<void()>& print) {
    const test_support::Printed printed = test_support::printed_by(print);
    // The check does not end the test, so a stray line on standard error is reported and the
    // caller still compares the output.
    EXPECT_EQ(printed.errors, "");
    return printed.output;
}

// At namespace scope these two can be used in lambdas without a capture, as many of the tables
// below do.
const std::string front = test_support::backup_names().front;
const std::string slots = test_support::backup_names().slots;

// Ends the hint in every refusal of the restore program, either directly or through
// archive_changed in fault_cases().
const std::string untouched_advice =
    "数据文件未被修改。要恢复原版游戏，请通过游戏平台验证游戏文件的完整性；之后如需汉化，请重新运"
    "行汉化补丁安装程序。";
// What the messages about backups say of those that do not belong to the archive.
const std::string not_of_this_archive = "不属于当前的游戏数据文件（游戏可能更新过）";

// One fault and what differs for it between the messages. The same problem is handed to three
// printers, so a new fault needs one row here and no new test.
struct FaultCase {
    const char* name;
    BackupProblem problem;
    // A fragment, not a sentence: the messages put it straight after “备份文件”, so it has to read on
    // from there, as “中的 … 不是文件” does.
    std::string of_backups;  // what the backups are, in the installer's and the cannot-tell line
    std::string refusal;     // the restore program's two lines
    // Chooses the ending of the cannot-tell message. It is true for the faults found in the backup
    // files themselves and false where the backups do not fit the archive, since a game update may
    // then be the cause.
    bool about_the_files;    // a fault of the backup files, which says nothing of the game
};

// Each row sets only the fields its fault's text uses; the others keep their defaults. The two
// foreign_byte rows share a fault and differ by the hash: (40, 0) is worded as position 40 in the
// header or index, (5000, 3735928559) as position 5000 in the slot of that hash.
std::vector<FaultCase> fault_cases() {
    // The second line of every refusal that blames a mismatch with the archive. It opens with its
    // own tag, so the text before it in a row has to end in a newline.
    const std::string archive_changed =
        "[提示] 游戏可能在安装汉化补丁之后更新过，备份已不再适用。" + untouched_advice + "\n";
    return {
        {"missing",
         {.fault = BackupFault::missing, .file = slots},
         "不成对（缺少 " + slots + "）",
         "[错误] 未找到备份文件: " + slots +
             "\n[提示] 还原需要汉化补丁安装程序安装时在数据文件旁生成的两个备份文件；早于本版本的安"
             "装程序不生成 .slots_bak，没有相符备份时安装的汉化也无法还原。" +
             untouched_advice + "\n",
         true},
        {"not a file",
         {.fault = BackupFault::not_a_file, .file = front},
         "中的 " + front + " 不是文件",
         "[错误] 备份文件的位置上不是文件: " + front + "\n[提示] " + front +
             " 不是文件（多半是一个文件夹）。如果备份文件在这个文件夹里，请把它移出来，放回与游戏数"
             "据文件相同的文件夹后重新运行本程序。" +
             untouched_advice + "\n",
         true},
        {"damaged",
         {.fault = BackupFault::damaged, .file = slots, .detail = "cut at 40"},
         "中的 " + slots + " 已损坏或不完整",
         "[错误] 备份文件已损坏或不完整: " + slots + "（详细信息: cut at 40）\n[提示] " +
             untouched_advice + "\n",
         true},
        {"damaged or apart",
         {.fault = BackupFault::damaged_or_apart, .file = front, .partner = slots},
         "中的 " + front + " 已损坏，或者与 " + slots + " 不是同一次备份生成的",
         "[错误] 备份文件 " + front + " 已损坏，或者与 " + slots +
             " 不是同一次备份生成的\n[提示] " + untouched_advice + "\n",
         true},
        {"archive too short",
         {.fault = BackupFault::archive_too_short, .position = 4096},
         not_of_this_archive,
         "[错误] 备份文件与当前的游戏数据文件不符: 数据文件只有 4096 "
         "字节，短于备份的文件头和索引\n" +
             archive_changed,
         false},
        {"slots differ",
         {.fault = BackupFault::slots_differ, .name_hash = 3735928559},
         not_of_this_archive,
         "[错误] 备份文件与当前的游戏数据文件不符: 哈希 3735928559 "
         "的槽位与备份记录的位置或长度不同\n" +
             archive_changed,
         false},
        {"foreign byte in the front part", foreign_byte(40, 0), not_of_this_archive,
         "[错误] 备份文件与当前的游戏数据文件不符: 文件头或索引中位置 40 "
         "的字节既不是原版内容，也不是汉化补丁写入的内容\n" +
             archive_changed,
         false},
        {"foreign byte in a slot", foreign_byte(5000, 3735928559), not_of_this_archive,
         "[错误] 备份文件与当前的游戏数据文件不符: 哈希 3735928559 的槽位中位置 5000 "
         "的字节既不是原版内容，也不是汉化补丁写入的内容\n" +
             archive_changed,
         false},
        {"front part mixed",
         {.fault = BackupFault::front_mixed, .position = 24},
         not_of_this_archive,
         "[错误] 备份文件与当前的游戏数据文件不符: 文件头或索引中从位置 24 "
         "起，原版内容与汉化补丁写入的内容交错出现，安装或还原（包括中途被打断的）都不会留下这样的"
         "文件\n" +
             archive_changed,
         false},
    };
}

// The restore's refusal, the restore that cannot tell and the installer that moves the backups
// aside, for each fault.
TEST(PlayerLines, EachBackupFaultInTheMessagesThatNameIt) {
    // The traces name the row, and the checks are not fatal, so one wrong wording does not hide
    // the others.
    for (const FaultCase& c : fault_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_of([&] { messages::print_restore_refused(c.problem); }), c.refusal);
        // The fault's fragment sits in the middle of a fixed sentence, and about_the_files picks
        // the hint. For a fault of the files the hint offers only a newer patch as the
        // explanation; for a mismatch it offers a game update as well.
        EXPECT_EQ(output_of([&] { messages::print_cannot_tell(c.problem); }),
                  "[错误] 无法判断游戏数据文件中现在是什么内容：旁边的备份文件" + c.of_backups +
                      "，而数据文件中没有本程序认识的汉化补丁内容。数据文件没有被修改。\n[提示] " +
                      (c.about_the_files
                           ? "数据文件中可能装有本程序不认识的更新版本的汉化补丁：如果是这样，请使"
                             "用那个版本的还原程序；否则请通过游戏平台验证游戏文件的完整性来恢复原"
                             "版。\n"
                           : "游戏可能在安装汉化补丁之后更新过，也可能装有本程序不认识的更新版本的"
                             "汉化补丁：后者请使用那个版本的还原程序；否则请通过游戏平台验证游戏文"
                             "件的完整性来恢复原版。\n"));
        EXPECT_EQ(
            output_of([&] {
                // The kept names are plain strings, and no file is moved here: the printer is told
                // the names and has to join them with “、” in the order given.
                messages::print_backups_moved_aside(c.problem, {front + ".old", slots + ".old"});
            }),
            "[提示] 原有的备份文件" + c.of_backups +
                "，无法用于还原当前的游戏数据文件；已改名保留为 " + front + ".old、" + slots +
                ".old，并为当前的数据文件生成了新的备份。还原时使用与数据文件相符的那一对备份；确定"
                "不会再把数据文件换回旧的副本后，可以删除这些 .old 文件。\n");
    }
}

// A table row for the tests that expect nothing on standard error. Building the table prints
// nothing, as each printer is called only inside output_of, after the row's trace is set.
struct LineCase {
    const char* name;
    // May hold references to a test's locals, so a table has to stay within the scope of what its
    // lambdas capture.
    std::function<void()> print;
    // The whole output, with its final newline and any blank line: a missing or extra line break
    // fails the row.
    std::string expected;
};

// What the archive shows where no pair of backups describes it, or where a kept pair does.
TEST(PlayerLines, WithoutTheMainPair) {
    // Begins with a comma because it completes a first clause that differs by row: what the
    // archive shows, and from that why no backup is made.
    const std::string no_backup =
        "，但旁边没有与之相符的完整备份（可能已被删除或移走），因此本次不生成备份，还原程序无法用于"
        "这个数据文件；要恢复原版游戏，请通过游戏平台验证游戏文件的完整性。\n";
    // The first three rows go through one printer and differ only in the evidence. A known release
    // is named by its number even though recorded_content is set too; without a release, the flag
    // that is set decides the clause.
    const std::vector<LineCase> cases = {
        {"a release's contents",
         [] { messages::print_no_backup_possible({.release = 2, .recorded_content = true}); },
         "[提示] 游戏数据文件中已有汉化补丁（第 2 版）写入的内容" + no_backup},
        {"sizes changed, by a lone front-part backup",
         [] {
             // The evidence carries no file name, yet the line has to name the front part's
             // backup: the printer supplies that name itself.
             messages::print_no_backup_possible({.release = std::nullopt, .sizes_changed = true});
         },
         "[提示] 原有的备份文件 " + front +
             " 显示，游戏数据文件中要汉化的几项的大小已被汉化补丁改过" + no_backup},
        {"contents a slot backup recorded",
         [] {
             // The same flag as in the first row but no release: the clause falls back from
             // “汉化补丁（第 2 版）写入的内容” to “汉化内容”, with no version claimed.
             messages::print_no_backup_possible(
                 {.release = std::nullopt, .recorded_content = true});
         },
         "[提示] 游戏数据文件中已有汉化内容" + no_backup},
        {"a slot size nobody knows", [] { messages::print_slot_size_unknown(3735928559); },
         "[错误] 补丁体积超出预留槽位: 3735928559\n[提示] "
         "游戏数据文件中已有另一个版本的汉化补丁写入的内容，而它的备份文件不在旁边，无法知道游戏原"
         "版为这一项预留的大小。数据文件没有被修改。请先通过游戏平台验证游戏文件的完整性以恢复原版"
         "，"
         "然后重新运行本程序。\n"},
        {"a kept pair",
         [] { messages::print_using_kept_backups(front + ".old2", slots + ".old2"); },
         "[提示] 与游戏数据文件相符的是之前改名保留的备份 " + front + ".old2、" + slots +
             ".old2，本次使用这一对备份。请保留它们，直到不再需要还原。\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_of(c.print), c.expected);
    }
}

// No backups and nothing known: which releases this program knows, one or a range.
TEST(PlayerLines, NothingToRestoreNamesTheReleasesKnown) {
    const std::string nothing =
        "[*] 没有找到备份文件，游戏数据文件中也没有本程序认识的汉化补丁内容，本程序没有可以还原的内"
        "容。数据文件没有被修改。\n";
    // Follows the release number directly, so it starts in the middle of a sentence.
    const std::string newer =
        "写入的内容。如果安装过更新版本的汉化补丁，请使用那个版本的还原程序；也可以通过游戏平台验证"
        "游戏文件的完整性来恢复原版。\n";
    // The argument is the highest release known, counted from 1. With 1 the line names a single
    // release, “第 1 版”.
    EXPECT_EQ(output_of([] { messages::print_nothing_to_restore_without_backups(1); }),
              nothing + "[提示] 本程序认识汉化补丁第 1 版" + newer);
    // With 3 it names the range, “第 1 至第 3 版”. These two calls cover both forms.
    EXPECT_EQ(output_of([] { messages::print_nothing_to_restore_without_backups(3); }),
              nothing + "[提示] 本程序认识汉化补丁第 1 至第 3 版" + newer);
}

// Each remedy for the archive and for another file of ours: only the archive is the game's, and
// only a failure about another file comes before the archive is written.
TEST(PlayerLines, AdviceForEachRemedy) {
    // Supplies a folder path and nothing more: neither file below is created, so the advice has to
    // come from the remedy and the path alone, even where it speaks of a folder standing in the
    // file's place.
    const test_support::TempDir folder;
    // The two paths share their folder and differ only in the last name, so that name is what
    // tells the game's file from one of ours.
    const fs::path archive = folder.path() / std::string(archive_name);
    const fs::path backup = folder.path() / front;
    // The wording carries the distinction: the archive is “游戏数据文件 …”, a backup just “文件 …”.
    const std::string archive_named = "游戏数据文件 " + display_name(archive);
    const std::string backup_named = "文件 " + display_name(backup);
    // Appears only in rows about the backup, and not in all of those: advice on a holder or on a
    // folder in the file's place goes without it. No archive row may contain it, as the archive
    // may be partly written by then.
    const std::string untouched = "游戏数据文件没有被修改。";
    // Completes a sentence in the three rows about permissions, each time after “请”.
    const std::string elevated = "右键本程序选择“以管理员身份运行”";
    struct Case {
        Remedy remedy;
        fs::path file;
        std::string expected;
    };
    // Most remedies concerned with access appear twice, as the advice changes with the file. The
    // folder remedy is given the backup's path but names the folder that contains it, and the disk
    // remedies name no file at all.
    const std::vector<Case> cases = {
        {Remedy::verify_game_files, archive,
         "游戏数据文件已损坏或不完整。请通过游戏平台验证游戏文件的完整性后重新运行本程序。"},
        {Remedy::get_the_patch_again, archive,
         "本补丁程序自带的汉化资源已损坏。请重新下载本补丁。"},
        {Remedy::close_the_holder, archive,
         archive_named +
             " 正被其他程序占用（游戏可能正在运行）。请关闭游戏及其启动器后重新运行本程序。"},
        {Remedy::close_the_holder, backup,
         backup_named +
             " 正被其他程序占用。请关闭占用它的程序（例如杀毒软件或云同步软件）后重新运行本程序。"},
        {Remedy::wait_for_our_other_run, archive,
         archive_named +
             " 正被另一个正在运行的汉化补丁安装程序或还原程序使用。请等它运行完毕并关闭它的窗口后，"
             "再重新运行本程序。"},
        {Remedy::get_permission, archive,
         "没有权限修改" + archive_named +
             "。请确认该文件不是只读的；如果游戏安装在受保护的文件夹（如 Program Files）中，请" +
             elevated + "。"},
        {Remedy::get_permission, backup,
         "没有权限修改" + backup_named + "。" + untouched +
             "请确认该文件不是只读的；如果游戏安装在受保护的文件夹（如 Program Files）中，请" +
             elevated + "。"},
        {Remedy::get_folder_permission, backup,
         "没有权限在游戏文件夹 " + display_name(folder.path()) +
             " 中新建或改名文件：这个文件夹不允许写入。" + untouched +
             "如果游戏安装在受保护的文件夹（如 Program Files）中，请" + elevated +
             "；否则请在该文件夹的“属性”中检查权限。"},
        {Remedy::fix_the_folder, archive,
         archive_named + " 的位置上是一个文件夹，而不是文件。请确认本程序位于正确的游戏目录中。"},
        {Remedy::fix_the_folder, backup,
         backup_named +
             " 的位置上是一个文件夹，而不是文件。请将这个文件夹改名或移走后重新运行本程序。"},
        {Remedy::free_disk_space, archive, "磁盘空间不足。请清理出一些空间后重新运行本程序。"},
        {Remedy::free_disk_space, backup,
         "磁盘空间不足。" + untouched + "请清理出一些空间后重新运行本程序。"},
        {Remedy::check_the_disk, archive,
         "读写磁盘时发生硬件错误。请检查磁盘后重新运行本程序；如果问题依旧，请通过游戏平台验证游戏"
         "文件的完整性。"},
        {Remedy::try_again, archive,
         "读写游戏数据文件时出错。请重新运行本程序；如果问题依旧，请将下面的详细信息反馈给我们。"},
        // A backup, not the archive, failed: the archive is not blamed.
        {Remedy::try_again, backup,
         "读写" + backup_named + " 时出错。" + untouched +
             "请重新运行本程序；如果问题依旧，请将下面的详细信息反馈给我们。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.remedy));
        // A second trace is needed because a remedy can occur in two rows: its number alone would
        // not tell the archive's row from the backup's.
        SCOPED_TRACE(c.file.filename().string());
        EXPECT_EQ(messages::advice_for(c.remedy, c.file), c.expected);
    }
}

// Errors not of our own: the player's line on standard output, the maintainer's on standard error.
TEST(PlayerLines, UnexpectedErrorsOfNoKindOfOurs) {
    // Differs from LineCase in expecting text on standard error, which output_of would report as a
    // failure; these rows therefore go through printed_by directly.
    struct Case {
        std::function<void()> report;
        std::string output;
        std::string errors;
    };
    // Declared before the table and kept to the end of the test, since the first row's lambda
    // refers to it.
    const std::bad_alloc no_memory;
    // The text of what() for this exception is up to the standard library, so it is taken from the
    // object and not spelled out.
    const std::string no_memory_what = no_memory.what();
    // The kind of exception decides the advice: lack of memory has its own, while a logic_error
    // gets the general line. The activity decides the opening, “安装过程” or “还原过程”, and the text of
    // what() appears on both streams.
    const std::vector<Case> cases = {
        {[&] { report_error(no_memory, messages::installing); },
         "[异常] 安装过程中发生错误: 内存不足。请关闭其他程序后重新运行本程序。（详细信息: " +
             no_memory_what + "）\n",
         "unexpected C++ exception: " + no_memory_what + "\n"},
        {[] { report_error(std::logic_error("no such state"), messages::restoring); },
         "[异常] 还原过程中发生错误: 发生了意外错误。请将下面的详细信息反馈给我们。（详细信息: no "
         "such state）\n",
         "unexpected C++ exception: no such state\n"},
    };
    for (const Case& c : cases) {
        const test_support::Printed printed = test_support::printed_by(c.report);
        EXPECT_EQ(printed.output, c.output);
        EXPECT_EQ(printed.errors, c.errors);
    }
}

// Where the archive was looked for: nowhere found, with the folders searched in their order; a
// game folder without it; a link to nothing; found beside the program or one folder above it.
TEST(PlayerLines, WhereTheArchiveWasLookedFor) {
    // Relative paths that need not exist: the printers are given the finished result of a search,
    // so nothing is looked up on disk.
    const fs::path game = fs::path("games") / "qd5";
    const fs::path program_folder = game / "qd5_zh_patch-1.0.0-win64";
    const fs::path current = "desktop";
    // Each search below fills in only the fields for its own outcome, and those choose the
    // message.
    ArchiveSearch nowhere;
    // The order matters: the message lists the folders as they stand here, current folder first.
    nowhere.folders_searched = {current, program_folder, game};
    // A copy with one flag more, so the whole difference in output is the added hint about
    // unpacking the files first.
    ArchiveSearch from_zip_viewer = nowhere;
    from_zip_viewer.run_from_zip_viewer = true;
    // The list of searched folders stays empty: a known game folder without its archive gets a
    // message of its own, which tells the player to recover the file and not to move the program.
    ArchiveSearch without_archive;
    without_archive.game_folder_without_archive = game;
    const fs::path link = current / std::string(archive_name);
    const fs::path target = game / "moved" / std::string(archive_name);
    ArchiveSearch broken_link;
    // The link comes first, then what it points to. The message names the link once and the target
    // twice, the second time as the place to put the file back.
    broken_link.broken_link = BrokenArchiveLink{link, target};

    // Its first two lines are the same as those of print_archive_missing, tested further down; the
    // list of folders is what the search adds.
    const std::string not_found =
        "[错误] 未在当前目录下找到游戏数据文件: qd5_data_jp.bin\n"
        "请将本程序复制到游戏根目录（包含 qd5.exe、qd5_data_jp.bin 的文件夹）下运行！\n"
        "[提示] 已查找过的文件夹: " +
        display_name(current) + "、" + display_name(program_folder) + "、" + display_name(game) +
        "。请找到游戏的安装文件夹，把本程序复制到那里再运行。\n";
    // Paths are expected through display_name, so the rows hold whichever separator the platform
    // writes.
    const std::vector<LineCase> cases = {
        {"nowhere", [&] { messages::print_archive_not_found(nowhere); }, not_found},
        {"nowhere, from a zip viewer", [&] { messages::print_archive_not_found(from_zip_viewer); },
         not_found +
             "[提示] 本程序是在压缩包里直接打开的，只被解压到了临时文件夹中。请先把压缩包中的全部文"
             "件解压出来，再把本程序复制到游戏根目录运行。\n"},
        {"a game folder without it", [&] { messages::print_archive_not_found(without_archive); },
         "[错误] 游戏文件夹 " + display_name(game) +
             " 中有 qd5.exe，却没有游戏数据文件 qd5_data_jp.bin：数据文件不见了。\n[提示] "
             "请通过游戏平台验证游戏文件的完整性，找回数据文件后重新运行本程序。\n"},
        {"a link to nothing", [&] { messages::print_archive_not_found(broken_link); },
         "[错误] 游戏数据文件 " + display_name(link) + " 是一个链接，但它指向的 " +
             display_name(target) + " 并不存在：数据文件不见了。\n[提示] 请把数据文件放回 " +
             display_name(target) + "，或通过游戏平台验证游戏文件的完整性，然后重新运行本程序。\n"},
        {"beside the program",
         [&] { messages::print_game_folder(game, ArchiveFolder::program_folder); },
         "[提示] 当前目录下没有游戏数据文件，改用本程序所在的游戏文件夹: " + display_name(game) +
             "\n"},
        {"one folder above it",
         [&] { messages::print_game_folder(game, ArchiveFolder::above_program_folder); },
         "[提示] 当前目录和本程序所在的文件夹中都没有游戏数据文件，改用上一级的游戏文件夹: " +
             display_name(game) + "\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_of(c.print), c.expected);
    }
}

// ---- What a run says on its way: the tests of the programs' runs take these from player/ ----

// Both programs: the banners, the archive looked for and read, their answers to --help and
// --version, and the prompt that holds the window open.
TEST(PlayerLines, BothProgramsOnTheirWay) {
    // Stands above and below the title in both banners; one blank line follows the second.
    const std::string rule = std::string(60, '=') + "\n";
    // Taken from the constant, while the expected lines spell the name out: a changed constant
    // fails these rows.
    const std::string archive(archive_name);
    const std::string missing =
        "[错误] 未在当前目录下找到游戏数据文件: qd5_data_jp.bin\n请将本程序复制到游戏根目录（包含 "
        "qd5.exe、qd5_data_jp.bin 的文件夹）下运行！\n";
    // The version is a macro joined to its neighbours as adjacent string literals, so it has to
    // expand to a string literal itself. The text then follows the project's version without an
    // edit here.
    const std::string installer_version =
        "《雾港谜城》手柄模式汉化补丁安装程序 版本 " QD5_PROJECT_VERSION "\n";
    const std::string restorer_version =
        "《雾港谜城》手柄模式汉化补丁还原程序 版本 " QD5_PROJECT_VERSION "\n";
    // The common end of both programs' help. The whole answer is the version line, then one
    // paragraph on what the program does, then this.
    const std::string usage =
        "[提示] 用法：将本程序复制到游戏根目录（包含 qd5.exe、qd5_data_jp.bin "
        "的文件夹）下，双击运行，或在命令行中不带参数运行。\n[提示] 选项：--help（或 -h、/?）显示"
        "本说明，--version 显示版本，两者都不读取也不修改任何文件。除此之外不接受任何选项，带其他参"
        "数运行与不带参数相同。\n";
    // Printers without arguments stand in the table as they are; those with arguments are wrapped
    // in a lambda.
    const std::vector<LineCase> cases = {
        {"the installer's banner", messages::print_installer_banner,
         rule + "  《雾港谜城》手柄模式汉化补丁安装程序\n" + rule + "\n"},
        {"the restore program's banner", messages::print_restorer_banner,
         rule + "  《雾港谜城》手柄模式汉化补丁还原程序\n" + rule + "\n"},
        {"reading", [&] { messages::print_reading_archive(archive); },
         "[*] 正在读取游戏数据包: qd5_data_jp.bin ...\n"},
        {"no archive here", [&] { messages::print_archive_missing(archive); }, missing},
        {"the installer's version", [] { messages::print_version(PlayerProgram::installer); },
         installer_version},
        {"the restore program's version", [] { messages::print_version(PlayerProgram::restorer); },
         restorer_version},
        {"the installer's help", [] { messages::print_help(PlayerProgram::installer); },
         installer_version +
             "[提示] 本程序为游戏数据文件 qd5_data_jp.bin "
             "安装手柄模式的简体中文汉化，并在它旁边备份"
             "被替换的原始内容，之后可用还原程序恢复原版。\n" +
             usage},
        {"the restore program's help", [] { messages::print_help(PlayerProgram::restorer); },
         restorer_version +
             "[提示] 本程序用汉化补丁安装程序在游戏数据文件 qd5_data_jp.bin "
             "旁生成的备份文件，把它恢复为安装汉化补丁之前的原样。\n" +
             usage},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_of(c.print), c.expected);
    }
    // A constant rather than a printed line, so it is compared directly. It has no newline at its
    // end, which leaves the cursor on the prompt's line.
    EXPECT_EQ(messages::closing_prompt, "按回车键退出...");
}

// The installer's lines before its summary: what it refuses, each row, and the backup it takes.
TEST(PlayerLines, InstallerOnItsWay) {
    // Two pairs of rows look alike and must stay apart: a payload too large for its slot gives
    // other advice than an unknown slot size in the test above, and a row written differs from a
    // row in place only by its outcome, with the same hash and size.
    const std::vector<LineCase> cases = {
        {"a foreign archive", messages::print_foreign_archive,
         "[错误] 数据包格式不匹配或已被破坏！\n[提示] "
         "这不是本补丁支持的游戏数据文件，或文件已损坏。"
         "数据文件没有被修改。请通过游戏平台验证游戏文件的完整性后重新运行本程序。\n"},
        {"no payload's entry", messages::print_no_payload_entry,
         "[错误] 游戏数据文件中没有本补丁要替换的任何一项汉化资源，数据文件没有被修改。\n[提示] "
         "这多半是另一个版本或发行版的游戏。请通过游戏平台验证游戏文件的完整性；如果仍然如此，请获"
         "取与当前游戏版本对应的汉化补丁。\n"},
        {"a row without entry", [] { messages::print_payload_missing(3735928559); },
         "[警告] 数据包中未找到哈希 3735928559，已跳过\n"},
        {"a payload larger than its slot", [] { messages::print_payload_too_large(3735928559); },
         "[错误] 补丁体积超出预留槽位: 3735928559\n[提示] "
         "游戏版本与本补丁不符（例如游戏已更新）。数"
         "据文件没有被修改。请获取与当前游戏版本对应的汉化补丁。\n"},
        {"a row written",
         [] { messages::print_payload(PayloadOutcome::written, 3735928559, 1854); },
         "  -> 已成功注入文件 [Hash: 3735928559]，体积: 1854 字节\n"},
        {"a row in place",
         [] { messages::print_payload(PayloadOutcome::in_place, 3735928559, 1854); },
         "  -> 文件中已是汉化内容，无需写入 [Hash: 3735928559]，体积: 1854 字节\n"},
        {"the backup taken", [] { messages::print_backup_made(front, slots); },
         "[+] 已自动备份原始文件索引头至: " + front + "\n[+] 被汉化内容替换的原始内容已备份至: " +
             slots + "（还原原版时两个备份文件都要用到，请一起保留）\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_of(c.print), c.expected);
    }
}

// The summary by each row's outcome, in the table's order: every row in the game, written or
// found there, or some skipped, with each content's state (the archive and tutorials take two).
TEST(PlayerLines, InstallationSummaryByTheRowsOutcomes) {
    using enum PayloadOutcome;
    // Builds the three state lines in their fixed order, with the blank line that ends them.
    const auto states = [](std::string_view pad, std::string_view ps, std::string_view tutorials) {
        return "    [*] Xbox / PC 通用手柄操作提示：" + std::string(pad) +
               "\n    [*] PS4 / DualShock 手柄操作提示：" + std::string(ps) +
               "\n    [*] 档案库与教学向导（知っておきたいこと）：" + std::string(tutorials) +
               "\n\n";
    };
    const std::string done = "已汉化";
    const std::string not_done = "未汉化";
    // Only the third line can show this, as it alone stands for two rows: it applies when exactly
    // one of them is in the game.
    const std::string half_done = "未完整汉化（只写入了其中一部分）";
    // The end of every complete summary, whether the rows were written now or found in place.
    const std::string whole_end =
        states(done, done, done) +
        "[提示] 启动游戏时，通过 Launcher.exe 选择手柄模式（Gamepad A 或 B）即可畅享完整中文！\n";
    // The heading when all rows are in the game but not all were written by this run; it says they
    // are there, not that they were just written.
    const std::string in_game = "\n[+] 恭喜！全部 4 个手柄模式汉化资源都已在游戏中！\n";
    // The count is given by hand and has to match the row's outcomes, counting those in place as
    // well: {missing, missing, in_place, missing} gives 1.
    const auto partial = [&](int count, const std::string& with_states) {
        return "\n[警告] 汉化不完整：4 个手柄模式汉化资源中只有 " + std::to_string(count) +
               " 个写入了游戏，其余的在游戏数据文件中没有找到，已跳过。\n" + with_states +
               "[提示] 标为“未汉化”的内容在游戏中仍是原文。这多半是游戏版本与本补丁不符：请通过游戏"
               "平台验证游戏文件的完整性后重新运行本程序；如果仍然如此，请获取与当前游戏版本对应的"
               "汉化补丁。\n";
    };
    struct Case {
        const char* name;
        // Position carries the meaning: the first outcome is the Xbox / PC prompts, the second the
        // PS4 prompts, the third and fourth together the archive and tutorials. So {written,
        // missing, written, missing} reads done, not done, half done.
        std::vector<PayloadOutcome> outcomes;
        // Matters when every row is in place: false adds the line that nothing was written, true
        // leaves it out, as the index can be rewritten without any row being written.
        bool archive_changed;
        std::string expected;
    };
    // The heading for a successful write needs all four rows written; a single one in place
    // already changes it. Any missing row gives the warning instead, and the last case shows that
    // this text stays the same in form when the archive did not change.
    const std::vector<Case> cases = {
        {"every row written",
         {written, written, written, written},
         true,
         "\n[+] 恭喜！全部 4 个手柄模式汉化资源已成功写入游戏！\n" + whole_end},
        {"every row in place, nothing written",
         {in_place, in_place, in_place, in_place},
         false,
         in_game +
             "[*] 游戏数据文件中已是本补丁的全部汉化内容，本次无需写入，数据文件没有被修改。\n" +
             whole_end},
        {"every row in place, the index rewritten",
         {in_place, in_place, in_place, in_place},
         true,
         in_game + whole_end},
        {"one row written, the others in place",
         {written, in_place, in_place, in_place},
         true,
         in_game + whole_end},
        {"the first row missing",
         {missing, written, written, written},
         true,
         partial(3, states(not_done, done, done))},
        {"the last row missing",
         {written, written, written, missing},
         true,
         partial(3, states(done, done, half_done))},
        {"the last two rows missing",
         {written, written, missing, missing},
         true,
         partial(2, states(done, done, not_done))},
        {"the second and the last row missing",
         {written, missing, written, missing},
         true,
         partial(2, states(done, not_done, half_done))},
        {"only the third row in the game, in place",
         {missing, missing, in_place, missing},
         false,
         partial(1, states(not_done, not_done, half_done))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_of([&] { messages::print_installed(c.outcomes, c.archive_changed); }),
                  c.expected);
    }
}

// The restore program's lines on its way and at its end.
TEST(PlayerLines, RestoreOnItsWay) {
    // Hashes and sizes are expected as plain decimal digits, with no separators. The lines at the
    // end differ in what they claim about the archive: only the completed restore says it was
    // brought back, the other two say it was not modified.
    const std::vector<LineCase> cases = {
        {"checking the backups", [] { messages::print_checking_backups(front, slots); },
         "[*] 正在检查备份文件: " + front + "、" + slots + " ...\n"},
        {"a slot restored", [] { messages::print_slot_restored(3735928559, 1854); },
         "  -> 已还原文件 [Hash: 3735928559]，体积: 1854 字节\n"},
        {"the front part restored", messages::print_front_restored, "  -> 已还原原始文件索引头\n"},
        {"restored", messages::print_restored,
         "\n[+] 还原完成！游戏数据文件已恢复为安装汉化补丁之前的原样。\n[提示] "
         "备份文件已保留，之后仍"
         "可重新运行汉化补丁安装程序。\n"},
        {"nothing to restore", messages::print_nothing_to_restore,
         "[+] 游戏数据文件中没有汉化补丁写入的内容，无需还原。数据文件没有被修改。\n"},
        {"a damaged archive", messages::print_archive_damaged,
         "[错误] 游戏数据文件已损坏或不完整，数据文件没有被修改。\n[提示] "
         "请通过游戏平台验证游戏文件"
         "的完整性；之后如需汉化，请重新运行汉化补丁安装程序。\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(output_of(c.print), c.expected);
    }
}

// A lone backup moved aside is named alone.
TEST(PlayerLines, ALoneBackupMovedAsideIsNamedAlone) {
    const std::string printed = output_of([] {
        // With the front part missing, the slot backup is the only one there was to move, so the
        // list holds one name. The fault names the absent file and the list the kept one: the two
        // must not be mixed up.
        messages::print_backups_moved_aside({.fault = BackupFault::missing, .file = front},
                                            {slots + ".old"});
    });
    // A single name is printed without “、”; the rest of the sentence is the same as for a pair.
    EXPECT_EQ(printed,
              "[提示] 原有的备份文件不成对（缺少 " + front +
                  "），无法用于还原当前的游戏数据文件；已改名保留为 " + slots +
                  ".old，并为当前的数据文件生成了新的备份。还原时使用与数据文件相符的那一"
                  "对备份；确定不会再把数据文件换回旧的副本后，可以删除这些 .old 文件。\n");
}

}  // namespace
}  // namespace qd5
