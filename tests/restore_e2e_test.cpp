// The built installer and restore program, run one after the other in a folder of their own:
// the restore must give back the archive the installer first saw, or refuse and write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "patch/game_files.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "player/messages.h"
#include "tests/support/backup_names.h"
#include "tests/support/restorable_archive.h"
#include "tests/support/run_program.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using synthetic::ArchiveRecipe;
using synthetic::build_archive;
using synthetic::FileRecipe;
using test_support::pattern_bytes;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::write_file;

const std::string archive_name(qd5::archive_name);
const std::string front_name = test_support::backup_names().front;
const std::string slots_name = test_support::backup_names().slots;

// ---- Archives ----------------------------------------------------------------------------------

ArchiveRecipe original_recipe() {
    return test_support::restorable_recipe();
}

// ---- What the restore program prints -----------------------------------------------------------

std::string line(std::string_view text) {
    return std::string(text) + "\n";
}

std::string banner() {
    const std::string rule(60, '=');
    return line(rule) + line("  《雾港谜城》手柄模式汉化补丁还原程序") + line(rule) + line("");
}

const std::string checking =
    line("[*] 正在检查备份文件: qd5_data_jp.bin.head_bak、qd5_data_jp.bin.slots_bak ...");
const std::string reading = line("[*] 正在读取游戏数据包: qd5_data_jp.bin ...");
const std::string closing = std::string("\n").append(messages::closing_prompt);
const std::string nothing_to_restore =
    line("[+] 游戏数据文件中没有汉化补丁写入的内容，无需还原。数据文件没有被修改。");

constexpr std::string_view untouched_advice =
    "数据文件未被修改。要恢复原版游戏，请通过游戏平台验证游戏文件的完整性；之后如需汉化，请重新运"
    "行汉化补丁安装程序。";

std::string missing(std::string_view name) {
    return line("[错误] 未找到备份文件: " + std::string(name)) +
           line(
               "[提示] 还原需要汉化补丁安装程序安装时在数据文件旁生成的两个备份文件；早于本版本的"
               "安装程序不生成 .slots_bak，没有相符备份时安装的汉化也无法还原。" +
               std::string(untouched_advice));
}

std::string restored(const ArchiveRecipe& recipe) {
    std::string text = banner() + checking + reading;
    for (std::size_t row = 0; row < PAYLOADS.size(); ++row) {
        const auto entry = std::find_if(
            recipe.files.begin(), recipe.files.end(),
            [&](const FileRecipe& file) { return file.name_hash == PAYLOADS[row].name_hash; });
        text += line("  -> 已还原文件 [Hash: " + std::to_string(PAYLOADS[row].name_hash) +
                     "]，体积: " + std::to_string(entry->content.size()) + " 字节");
    }
    return text + line("  -> 已还原原始文件索引头") + line("") +
           line("[+] 还原完成！游戏数据文件已恢复为安装汉化补丁之前的原样。") +
           line("[提示] 备份文件已保留，之后仍可重新运行汉化补丁安装程序。") + closing;
}

// ---- Running both programs ---------------------------------------------------------------------

class Restore : public testing::Test {
  protected:
    void SetUp() override {
        for (const fs::path& program : {installer(), restorer()}) {
            ASSERT_TRUE(fs::is_regular_file(program))
                << "no program at " << program.string()
                << "; the tests run in the folder the programs are built into";
        }
    }

    static fs::path installer() {
        return test_support::program_in_working_directory("qd5_zh_patch");
    }
    static fs::path restorer() {
        return test_support::program_in_working_directory("qd5_zh_restore");
    }

    fs::path path(const std::string& name) const { return folder.path() / name; }

    // The original archive, installed into; the installer's own output is its e2e test's care.
    Bytes install(const ArchiveRecipe& recipe = original_recipe()) const {
        const Bytes original = build_archive(recipe).bytes;
        write_file(path(archive_name), original);
        const ProgramRun run = test_support::run_program(installer(), folder.path(), "\n");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_TRUE(run.output.find("[+] 恭喜！") != std::string::npos) << run.output;
        return original;
    }

    ProgramRun restore() const {
        return test_support::run_program(restorer(), folder.path(), "\n");
    }

    test_support::TempDir folder;
};

void expect_clean_run(const ProgramRun& run, const std::string& expected_output) {
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, expected_output);
    EXPECT_EQ(run.errors, "");
}

// ---- Restoring ---------------------------------------------------------------------------------

TEST_F(Restore, GivesBackTheOriginalBytesAndKeepsTheBackups) {
    const Bytes original = install();
    const Bytes front = read_file(path(front_name));
    const Bytes slots = read_file(path(slots_name));
    ASSERT_NE(read_file(path(archive_name)), original);

    expect_clean_run(restore(), restored(original_recipe()));
    EXPECT_EQ(read_file(path(archive_name)), original);
    EXPECT_EQ(read_file(path(front_name)), front);
    EXPECT_EQ(read_file(path(slots_name)), slots);
}

// Twice in a row, and between two installations: the first restore gives the original, the
// second finds nothing to do, and the installation after them gives what the first one did.
TEST_F(Restore, CanBeRepeatedAndInstalledOver) {
    const Bytes original = install();
    const Bytes installed = read_file(path(archive_name));
    expect_clean_run(restore(), restored(original_recipe()));
    EXPECT_EQ(read_file(path(archive_name)), original);
    expect_clean_run(restore(), banner() + checking + reading + nothing_to_restore + closing);
    EXPECT_EQ(read_file(path(archive_name)), original);
    install();  // writes the original first, as it stands
    EXPECT_EQ(read_file(path(archive_name)), installed);
}

// A slot recorded past the end of the file: the installer writes only inside the file, and
// saves only what lies there, which is enough to restore every byte.
TEST_F(Restore, GivesBackASlotThatRunsPastTheEndOfTheFile) {
    ArchiveRecipe recipe = original_recipe();
    FileRecipe& last_row = recipe.files[PAYLOADS.size()];
    std::swap(last_row, recipe.files.back());  // the row's slot is now the last in the file
    recipe.files.back().record_size = recipe.files.back().content.size() + 1000;
    const Bytes original = install(recipe);

    const ProgramRun run = restore();
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.output.find("[+] 还原完成！") != std::string::npos) << run.output;
    EXPECT_EQ(read_file(path(archive_name)), original);
}

// ---- Refusals ----------------------------------------------------------------------------------

// An installed archive cut short, in its header or before its slots: no pair describes it, and
// what is left of it shows nothing either way.
TEST_F(Restore, ArchiveCutShortAfterTheInstallationIsCalledDamaged) {
    const std::string damaged =
        line("[错误] 游戏数据文件已损坏或不完整，数据文件没有被修改。") +
        line(
            "[提示] 请通过游戏平台验证游戏文件的完整性；之后如需汉化，请重新运行汉化补丁安装程序"
            "。");
    const std::uint64_t data_pos = build_archive(original_recipe()).data_pos;
    for (const std::uint64_t length : {std::uint64_t{20}, data_pos + 10}) {
        SCOPED_TRACE(length);
        install();
        Bytes bytes = read_file(path(archive_name));
        bytes.resize(length);
        write_file(path(archive_name), bytes);
        expect_clean_run(restore(), banner() + checking + reading + damaged + closing);
        EXPECT_EQ(read_file(path(archive_name)), bytes);
    }
}

// The backups from an installation into another archive, laid beside ours.
void take_backups_of(const ArchiveRecipe& other, const fs::path& folder) {
    test_support::TempDir elsewhere;
    write_file(elsewhere.path() / archive_name, build_archive(other).bytes);
    test_support::run_program(test_support::program_in_working_directory("qd5_zh_patch"),
                              elsewhere.path(), "\n");
    for (const std::string& name : {front_name, slots_name}) {
        write_file(folder / name, read_file(elsewhere.path() / name));
    }
}

void flip_byte(const fs::path& file, std::size_t from_end) {
    Bytes bytes = read_file(file);
    bytes[bytes.size() - 1 - from_end] ^= 0x01;
    write_file(file, bytes);
}

void cut(const fs::path& file, std::size_t length) {
    Bytes bytes = read_file(file);
    bytes.resize(length);
    write_file(file, bytes);
}

// An archive damaged after the installation, its backups beside: they cannot describe it, and
// what is left of it shows nothing either way. The restore says it is damaged and writes nothing.
TEST_F(Restore, SaysADamagedArchiveIsDamagedAndWritesNothing) {
    const synthetic::BuiltArchive built = build_archive(original_recipe());
    const struct {
        const char* name;
        std::function<void(const fs::path& archive)> damage;
    } damages[] = {
        {"its signature changed",
         [](const fs::path& archive) {
             Bytes bytes = read_file(archive);
             bytes[0] ^= 0x20;
             write_file(archive, bytes);
         }},
        {"its index position beyond the file",
         [](const fs::path& archive) {
             Bytes bytes = read_file(archive);
             bytes[7] ^= 0x40;
             write_file(archive, bytes);
         }},
        // A broken download: the file ends inside the last payload's content.
        {"cut inside the last payload",
         [&](const fs::path& archive) {
             cut(archive, static_cast<std::size_t>(built.files[PAYLOADS.size()].content_pos + 10));
         }},
    };
    for (const auto& damage : damages) {
        install();
        damage.damage(path(archive_name));
        const Bytes before = read_file(path(archive_name));
        const ProgramRun run = restore();
        EXPECT_EQ(run.exit_status, 0) << damage.name;
        EXPECT_TRUE(
            run.output.starts_with(banner() + checking + reading +
                                   line("[错误] 游戏数据文件已损坏或不完整，数据文件没有被修改。")))
            << damage.name << ":\n"
            << run.output;
        EXPECT_EQ(read_file(path(archive_name)), before) << damage.name;
    }
}

struct RefusalCase {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    std::string expected_start;  // of the output; what follows is the line's detail and advice
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

class Refusal : public Restore, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, WritesNothingAndSaysWhy) {
    install();
    GetParam().spoil(folder.path());
    const Bytes archive_before = read_file(path(archive_name));

    const ProgramRun run = restore();
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.output.starts_with(GetParam().expected_start)) << run.output;
    EXPECT_TRUE(run.output.ends_with(std::string(untouched_advice) + "\n" + closing)) << run.output;
    EXPECT_EQ(read_file(path(archive_name)), archive_before);
}

const std::string broken = banner() + checking + reading + "[错误] 备份文件已损坏或不完整: ";
// The front part's CRC-32 differs from the one the slot backup recorded.
const std::string damaged_or_apart = banner() + checking + reading + "[错误] 备份文件 " +
                                     front_name + " 已损坏，或者与 " + slots_name +
                                     " 不是同一次备份生成的\n";
const std::string mismatch =
    banner() + checking + reading + "[错误] 备份文件与当前的游戏数据文件不符: ";

INSTANTIATE_TEST_SUITE_P(
    , Refusal,
    testing::Values(
        RefusalCase{"FrontBackupMissing",
                    [](const fs::path& folder) { fs::remove(folder / front_name); },
                    banner() + checking + reading + missing(front_name)},
        RefusalCase{"SlotBackupMissing",
                    [](const fs::path& folder) { fs::remove(folder / slots_name); },
                    banner() + checking + reading + missing(slots_name)},
        // The advice names the folder in the way, not the game's data file.
        RefusalCase{"FrontBackupNameTakenByAFolder",
                    [](const fs::path& folder) {
                        fs::remove(folder / front_name);
                        fs::create_directory(folder / front_name);
                    },
                    banner() + checking + reading + "[错误] 备份文件的位置上不是文件: " +
                        front_name + "\n[提示] " + front_name + " 不是文件（多半是一个文件夹）。"},
        RefusalCase{"SlotBackupCutInItsTable",
                    [](const fs::path& folder) { cut(folder / slots_name, 40); },
                    broken + slots_name},
        RefusalCase{"SlotBackupLastByteCut",
                    [](const fs::path& folder) {
                        cut(folder / slots_name, read_file(folder / slots_name).size() - 1);
                    },
                    broken + slots_name},
        RefusalCase{"SlotBackupByteFlipped",
                    [](const fs::path& folder) { flip_byte(folder / slots_name, 0); },
                    broken + slots_name},
        // The slot backup recorded the front part's length.
        RefusalCase{"FrontBackupLastByteCut",
                    [](const fs::path& folder) {
                        cut(folder / front_name, read_file(folder / front_name).size() - 1);
                    },
                    broken + front_name + "（详细信息: "},
        // In the index region's tail, which no parser looks at: only the CRC sees it.
        RefusalCase{"FrontBackupByteFlipped",
                    [](const fs::path& folder) { flip_byte(folder / front_name, 3); },
                    damaged_or_apart},
        RefusalCase{"BackupsFromTwoArchives",
                    [](const fs::path& folder) {
                        ArchiveRecipe other = original_recipe();
                        other.tail.back() ^= 0xFF;
                        test_support::TempDir keep;
                        write_file(keep.path() / "slots", read_file(folder / slots_name));
                        take_backups_of(other, folder);
                        write_file(folder / slots_name, read_file(keep.path() / "slots"));
                    },
                    damaged_or_apart},
        RefusalCase{"BackupsOfAnArchiveWithAnotherDataPos",
                    [](const fs::path& folder) {
                        ArchiveRecipe other = original_recipe();
                        other.gap.push_back(0);
                        take_backups_of(other, folder);
                    },
                    mismatch + "文件头或索引中位置 4 的字节"},
        RefusalCase{"BackupsOfAnArchiveWithAnotherKey",
                    [](const fs::path& folder) {
                        ArchiveRecipe other = original_recipe();
                        other.files.back().key ^= 1;
                        take_backups_of(other, folder);
                    },
                    mismatch + "文件头或索引中位置 "},
        RefusalCase{"BackupsOfAnArchiveWithAnotherOffset",
                    [](const fs::path& folder) {
                        ArchiveRecipe other = original_recipe();
                        other.files.front().content.push_back(0);
                        other.files.back().content.pop_back();
                        take_backups_of(other, folder);
                    },
                    mismatch + "文件头或索引中位置 "},
        // Into the last payload slot, before the 64 bytes of the entry after it.
        RefusalCase{"ArchiveCutShort",
                    [](const fs::path& folder) {
                        cut(folder / archive_name, read_file(folder / archive_name).size() - 65);
                    },
                    mismatch + "哈希 " + std::to_string(PAYLOADS.back().name_hash) +
                        " 的槽位与备份记录的位置或长度不同"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qd5
