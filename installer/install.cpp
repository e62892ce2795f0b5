#include "install.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "atomic_file.h"
#include "backup_paths.h"
#include "console.h"
#include "crypt.h"
#include "errors.h"
#include "file.h"
#include "game_folder.h"
#include "header.h"
#include "index.h"
#include "payload_codec.h"
#include "payloads/payloads.h"
#include "slot_backup.h"

namespace qd5 {

namespace {

using FileMap = std::unordered_map<std::uint32_t, FileEntry*>;

// One row of PAYLOADS, decided before anything is written.
struct PlannedRow {
    std::uint32_t name_hash = 0;
    FileEntry* entry = nullptr;  // null: the archive has no entry of this hash
    Bytes payload;               // decoded, still plain
};

struct InjectionPlan {
    std::vector<PlannedRow> rows;
    bool refused = false;  // the last row's payload is longer than its slot
};

void print_missing(std::uint32_t name_hash) {
    console::print_line("[警告] 数据包中未找到哈希 " + std::to_string(name_hash) + "，已跳过");
}

// Later records with the same hash win.
FileMap map_files(ArchiveIndex& index) {
    FileMap file_map;
    for (FileEntry& entry : index.files) {
        file_map[entry.name_hash] = &entry;
    }
    return file_map;
}

// Every slot a payload may go into, as stored.
std::vector<SavedSlot> save_payload_slots(File& archive, const ArchiveHeader& header,
                                          const FileMap& file_map) {
    std::vector<SavedSlot> slots;
    for (const Payload& row : PAYLOADS) {
        const auto found = file_map.find(row.name_hash);
        if (found == file_map.end()) {
            continue;
        }
        if (std::optional<SavedSlot> slot = save_slot(archive, header, *found->second)) {
            slots.push_back(std::move(*slot));
        }
    }
    return slots;
}

// Both backups describe the archive as first seen. The slots go first: once the front part's
// backup exists, later runs take the archive for one that may have been written to. A slot
// backup left by a run cut off between the two came from this same, still unwritten, archive.
void back_up_original(File& archive, const ArchiveHeader& header, const FileMap& file_map,
                      const std::filesystem::path& target_file) {
    Bytes front(static_cast<std::size_t>(header.data_pos));
    archive.read_at(0, front);
    const std::filesystem::path slots_file = slot_backup_path(target_file);
    if (!path_exists(slots_file)) {
        write_slot_backup(slots_file, {front.size(), crc32_of(front),
                                       save_payload_slots(archive, header, file_map)});
    }
    write_file_atomically(front_backup_path(target_file), front);
}

// A slot must lie inside the file: a write past its end would grow the archive.
void check_slot_in_file(const FileEntry& entry, std::uint64_t length, const ArchiveHeader& header,
                        std::uint64_t archive_size) {
    const std::uint64_t room = archive_size - header.data_pos;  // data_pos <= size: read_index
    if (entry.offset > room || length > room - entry.offset) {
        throw MalformedArchiveError(
            "slot of entry " + std::to_string(entry.name_hash) + " at data offset " +
            std::to_string(entry.offset) + " (" + std::to_string(length) +
            " bytes) lies past the end of the file at " + std::to_string(archive_size));
    }
}

// Payloads written into overlapping slots would leave the earlier one cut by the later one.
void check_slot_apart(const FileEntry& entry, std::uint64_t length, const InjectionPlan& plan) {
    for (const PlannedRow& row : plan.rows) {
        // Both stretches lie inside the file (check_slot_in_file), so the sums cannot wrap.
        if (row.entry != nullptr && entry.offset < row.entry->offset + row.payload.size() &&
            row.entry->offset < entry.offset + length) {
            throw MalformedArchiveError(
                "slot of entry " + std::to_string(entry.name_hash) + " at data offset " +
                std::to_string(entry.offset) + " (" + std::to_string(length) +
                " bytes) overlaps the slot of entry " + std::to_string(row.name_hash) +
                " at data offset " + std::to_string(row.entry->offset) + " (" +
                std::to_string(row.payload.size()) + " bytes)");
        }
    }
}

InjectionPlan plan_injection(const FileMap& file_map, const ArchiveHeader& header,
                             std::uint64_t archive_size) {
    InjectionPlan plan;
    for (const Payload& row : PAYLOADS) {
        const auto found = file_map.find(row.name_hash);
        if (found == file_map.end()) {
            plan.rows.push_back({row.name_hash, nullptr, {}});
            continue;
        }
        FileEntry& entry = *found->second;
        Bytes payload = decode_payload(row.body);
        if (payload.size() > entry.size) {
            plan.rows.push_back({row.name_hash, &entry, {}});
            plan.refused = true;
            return plan;
        }
        check_slot_in_file(entry, payload.size(), header, archive_size);
        check_slot_apart(entry, payload.size(), plan);
        plan.rows.push_back({row.name_hash, &entry, std::move(payload)});
    }
    return plan;
}

void report_refusal(const InjectionPlan& plan) {
    for (const PlannedRow& row : plan.rows) {
        if (row.entry == nullptr) {
            print_missing(row.name_hash);
        }
    }
    console::print_line("[错误] 补丁体积超出预留槽位: " +
                        std::to_string(plan.rows.back().name_hash));
}

int write_payloads(File& archive, const ArchiveHeader& header, const InjectionPlan& plan) {
    int patched_count = 0;
    for (const PlannedRow& row : plan.rows) {
        if (row.entry == nullptr) {
            print_missing(row.name_hash);
            continue;
        }
        row.entry->size = row.payload.size();
        archive.write_at(header.data_pos + row.entry->offset,
                         crypt_native(row.payload, row.entry->key));
        ++patched_count;
        console::print_line("  -> 已成功注入文件 [Hash: " + std::to_string(row.name_hash) +
                            "]，体积: " + std::to_string(row.payload.size()) + " 字节");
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

    ArchiveIndex index = read_index(archive, header);
    const FileMap file_map = map_files(index);
    const std::filesystem::path bak_file = front_backup_path(target_file);
    if (!path_exists(bak_file)) {
        back_up_original(archive, header, file_map, target_file);
        console::print_line("[+] 已自动备份原始文件索引头至: " + display_name(bak_file));
    }

    // Everything that could refuse is settled here, before the first write.
    check_block_sizes(index);
    const InjectionPlan plan = plan_injection(file_map, header, archive.size());
    if (plan.refused) {
        report_refusal(plan);
        return false;
    }
    const int patched_count = write_payloads(archive, header, plan);

    write_header(archive, header);
    write_index(archive, header, index);
    archive.flush();
    print_summary(patched_count);
    return true;
}

}  // namespace qd5
