#include "restore.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "backup_paths.h"
#include "console.h"
#include "errors.h"
#include "file.h"
#include "game_folder.h"
#include "header.h"
#include "index.h"
#include "slot_backup.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

// The archive's front part as the installer first saw it, and what it says.
struct FrontBackup {
    ArchiveHeader header;
    ArchiveIndex index;
    Bytes bytes;
};

constexpr std::string_view untouched_advice =
    "数据文件未被修改。要恢复原版游戏，请通过游戏平台验证游戏文件的完整性。";

void refuse(const std::string& problem, std::string_view advice) {
    console::print_line("[错误] " + problem);
    console::print_line("[提示] " + std::string(advice));
}

bool backups_present(const fs::path& front_file, const fs::path& slots_file) {
    for (const fs::path& file : {front_file, slots_file}) {
        if (!path_exists(file)) {
            refuse("未找到备份文件: " + display_name(file),
                   "还原需要汉化补丁安装程序第一次安装时在数据文件旁生成的两个备份文件；早于本版本"
                   "的安装程序不生成 .slots_bak，用它们安装的汉化无法还原。" +
                       std::string(untouched_advice));
            return false;
        }
    }
    return true;
}

// A backup that is there but not whole is a refusal rather than an error: nothing has been
// written yet. Failures to read it at all are reported as any other.
template <class Read>
auto load_backup(const fs::path& file, Read read)
    -> std::optional<decltype(read(std::declval<File&>()))> {
    try {
        File backup = File::open_for_reading(file);
        return read(backup);
    } catch (const IoError&) {
        throw;
    } catch (const Error& error) {
        refuse(
            "备份文件已损坏或不完整: " + display_name(file) + "（详细信息: " + error.what() + "）",
            untouched_advice);
        return std::nullopt;
    }
}

// The slot backup recorded the front part's length and CRC-32, so any changed byte shows.
FrontBackup read_front_backup(File& file, const SlotBackup& slots) {
    const std::string name = display_name(file.path());
    const std::uint64_t size = file.size();
    if (size != slots.front_length) {
        throw MalformedArchiveError(name + " holds " + std::to_string(size) +
                                    " bytes; the slot backup recorded " +
                                    std::to_string(slots.front_length));
    }
    FrontBackup front;
    front.bytes.resize(static_cast<std::size_t>(size));
    file.read_at(0, front.bytes);
    const std::uint32_t crc = crc32_of(front.bytes);
    if (crc != slots.front_crc) {
        throw MalformedArchiveError(name + " has CRC-32 " + std::to_string(crc) +
                                    "; the slot backup recorded " +
                                    std::to_string(slots.front_crc));
    }
    if (!check_signature(file)) {
        throw MalformedArchiveError(name + " does not start with the archive signature");
    }
    front.header = read_header(file);
    if (front.header.data_pos != size) {
        throw MalformedArchiveError(name + " holds " + std::to_string(size) +
                                    " bytes, but its header puts the data region at " +
                                    std::to_string(front.header.data_pos));
    }
    front.index = read_index(file, front.header);
    return front;
}

// The entry an installation wrote for this hash: the later of two records wins.
const FileEntry* entry_for(const ArchiveIndex& index, std::uint32_t name_hash) {
    const auto found =
        std::find_if(index.files.rbegin(), index.files.rend(),
                     [&](const FileEntry& entry) { return entry.name_hash == name_hash; });
    return found == index.files.rend() ? nullptr : &*found;
}

std::uint64_t bytes_needed(const FrontBackup& front, const SlotBackup& slots) {
    std::uint64_t needed = front.header.data_pos;
    for (const SavedSlot& slot : slots.slots) {
        needed = std::max(needed, slot.position + slot.bytes.size());  // no overflow: parsed
    }
    return needed;
}

// A saved slot must be the part of its entry's slot, as the backed-up index places it, that
// lies in this archive: what the installer saved.
std::optional<std::string> slot_mismatch(const FrontBackup& front, const SavedSlot& slot,
                                         std::uint64_t archive_size) {
    const FileEntry* entry = entry_for(front.index, slot.name_hash);
    const auto extent = entry ? slot_in_file(front.header, *entry, archive_size) : std::nullopt;
    if (extent && extent->position == slot.position && extent->length == slot.bytes.size()) {
        return std::nullopt;
    }
    return "槽位备份中哈希 " + std::to_string(slot.name_hash) + " 的记录（位置 " +
           std::to_string(slot.position) + "，" + std::to_string(slot.bytes.size()) +
           " 字节）与备份的索引不符";
}

// Where the archive parts from the one the backups were taken of, in what a restore relies on.
// An installation changes recorded sizes, so those are not compared.
std::optional<std::string> find_mismatch(File& archive, const FrontBackup& front,
                                         const SlotBackup& slots) {
    if (!check_signature(archive)) {
        return "数据文件的文件头无法识别";
    }
    const ArchiveHeader header = read_header(archive);
    if (header.dir_names_pos != front.header.dir_names_pos ||
        header.data_pos != front.header.data_pos) {
        return "索引或数据区的位置不同（备份: " + std::to_string(front.header.dir_names_pos) +
               "、" + std::to_string(front.header.data_pos) +
               "，当前: " + std::to_string(header.dir_names_pos) + "、" +
               std::to_string(header.data_pos) + "）";
    }
    const std::uint64_t archive_size = archive.size();
    const std::uint64_t needed = bytes_needed(front, slots);
    if (archive_size < needed) {
        return "数据文件只有 " + std::to_string(archive_size) + " 字节，短于备份所需的 " +
               std::to_string(needed) + " 字节";
    }
    const ArchiveIndex index = read_index(archive, header);
    if (index.files.size() != front.index.files.size()) {
        return "文件条目数量不同（备份: " + std::to_string(front.index.files.size()) +
               "，当前: " + std::to_string(index.files.size()) + "）";
    }
    for (std::size_t i = 0; i < index.files.size(); ++i) {
        const FileEntry& saved = front.index.files[i];
        const FileEntry& now = index.files[i];
        if (saved.name_hash != now.name_hash || saved.offset != now.offset ||
            saved.key != now.key) {
            return "第 " + std::to_string(i + 1) + " 个文件条目（哈希 " +
                   std::to_string(saved.name_hash) + "）的名称、位置或密钥不同";
        }
    }
    for (const SavedSlot& slot : slots.slots) {
        if (std::optional<std::string> problem = slot_mismatch(front, slot, archive_size)) {
            return problem;
        }
    }
    return std::nullopt;
}

void put_back(File& archive, const FrontBackup& front, const SlotBackup& slots) {
    for (const SavedSlot& slot : slots.slots) {
        archive.write_at(slot.position, slot.bytes);
        console::print_line("  -> 已还原文件 [Hash: " + std::to_string(slot.name_hash) +
                            "]，体积: " + std::to_string(slot.bytes.size()) + " 字节");
    }
    archive.write_at(0, front.bytes);
    console::print_line("  -> 已还原原始文件索引头");
    archive.flush();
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
    if (!backups_present(front_file, slots_file)) {
        return false;
    }

    console::print_line("[*] 正在检查备份文件: " + display_name(front_file) + "、" +
                        display_name(slots_file) + " ...");
    const auto slots = load_backup(slots_file, [](File& file) { return read_slot_backup(file); });
    if (!slots) {
        return false;
    }
    const auto front =
        load_backup(front_file, [&](File& file) { return read_front_backup(file, *slots); });
    if (!front) {
        return false;
    }

    console::print_line("[*] 正在读取游戏数据包: " + name + " ...");
    File archive = File::open_existing(target_file);
    if (const std::optional<std::string> mismatch = find_mismatch(archive, *front, *slots)) {
        refuse(
            "备份文件与当前的游戏数据文件不符: " + *mismatch,
            "游戏可能在安装汉化补丁之后更新过，备份已不再适用。" + std::string(untouched_advice));
        return false;
    }
    put_back(archive, *front, *slots);
    print_summary();
    return true;
}

}  // namespace qd5
