/*
 * Turns stored archive bytes into a checksummed backup and back again. slots_to_save clips entries
 * to the file, take_slot_backup reads those extents, and the write functions serialise the result
 * for the atomic file helpers. On the way back, checked_table proves the head and record table
 * before parse_slot_backup relies on a count or length, and checked_slot then takes the slots'
 * bytes in record order through one shared cursor. record_contents changes memory only, so its
 * additions last only once the backup is rewritten.
 */
#include "patch/slot_backup.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "archive/cursor.h"
#include "archive/slot_bounds.h"
#include "os/atomic_file.h"
#include "os/piece_reader.h"
#include "os/whole_file.h"

namespace qd5 {

namespace {

constexpr std::string_view magic = "QD5SLOTS";
constexpr std::uint32_t format_version = 2;
constexpr std::uint32_t first_version = 1;  // no written records
// The head after the magic: version, slot count, the front part's length and CRC-32, written
// count (which version 1 lacks).
using HeadLayout = Layout<u32, u32, u64, u32, u32>;
// Layout offsets count from the end of the magic, so its 8 bytes are added: the front length sits
// at 8 + 4 + 4 = 16.
constexpr std::size_t version_at = magic.size() + HeadLayout::offset_of<0>();
constexpr std::size_t count_at = magic.size() + HeadLayout::offset_of<1>();
constexpr std::size_t front_at = magic.size() + HeadLayout::offset_of<2>();
constexpr std::size_t written_count_at = magic.size() + HeadLayout::offset_of<4>();
constexpr std::uint64_t table_crc_size = sizeof(std::uint32_t);
static_assert(written_count_at == 28 && magic.size() + HeadLayout::width == 32,
              "the head as the format's description lays it out");

struct SlotRecord {
    std::uint32_t name_hash = 0;
    std::uint64_t position = 0;
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
};

using SlotRecordLayout = Layout<u32, u64, u64, u32>;
using FrontLayout = Layout<u64, u32>;  // the front part's length and CRC-32
// The packed width, 4 + 8 + 8 + 4 = 24, and not sizeof(SlotRecord), which may include padding.
constexpr std::uint64_t record_size = SlotRecordLayout::width;
// The front fields end where the written count begins, 16 + 12 = 28, which is also where version
// 1's head ends.
static_assert(front_at + FrontLayout::width == written_count_at);

// Where the records start: after the written count, which version 1 lacks.
std::uint64_t head_size(std::uint32_t version) {
    // Any version but 1 gets the 32-byte head, so checked_table rejects unknown versions before it
    // asks.
    return version == first_version ? written_count_at : magic.size() + HeadLayout::width;
}

// Ties references to the record's fields, so the record must outlive the tuple. The order must
// match SlotRecordLayout.
auto fields_of(SlotRecord& record) {
    return std::tie(record.name_hash, record.position, record.length, record.crc);
}

struct TableCounts {
    std::uint32_t version = 0;
    std::uint32_t slots = 0;
    std::uint32_t written = 0;
};

// The caller must have made sure that the whole head is there. In version 1 the bytes at 28
// already belong to the first record or the table's CRC, so the written count is taken as 0
// without reading them.
TableCounts counts_of(std::span<const std::uint8_t> table) {
    const std::uint32_t version = load_u32_le(table.data() + version_at);
    return {version, load_u32_le(table.data() + count_at),
            version == first_version ? 0 : load_u32_le(table.data() + written_count_at)};
}

std::string describe(const SlotRecord& record, std::size_t number) {
    return "record " + std::to_string(number) + " (hash " + std::to_string(record.name_hash) +
           ", " + std::to_string(record.length) + " bytes at archive position " +
           std::to_string(record.position) + ")";
}

// The record table: the head and the records, whose CRC guards both.
std::span<const std::uint8_t> checked_table(std::span<const std::uint8_t> backup) {
    const auto ends_in_head = [&](std::uint64_t size) {
        if (backup.size() < size) {
            throw SlotBackupError("slot backup ends at " + std::to_string(backup.size()) +
                                  ", inside its " + std::to_string(size) + "-byte head");
        }
    };
    // The first 28 bytes are common to both versions and enough to read the magic and version;
    // only then is it known whether 4 more are needed. std::equal below does not check the
    // backup's end itself.
    ends_in_head(written_count_at);
    if (!std::equal(magic.begin(), magic.end(), backup.begin())) {
        throw SlotBackupError("not a slot backup: it does not start with \"" + std::string(magic) +
                              "\"");
    }
    const std::uint32_t version = load_u32_le(backup.data() + version_at);
    if (version != format_version && version != first_version) {
        throw SlotBackupError("slot backup version " + std::to_string(version) +
                              " is not a version this program reads (1 or " +
                              std::to_string(format_version) + ")");
    }
    ends_in_head(head_size(version));
    const TableCounts counts = counts_of(backup);
    // Widened before adding, so two large 32-bit counts cannot wrap: the sum stays below 2^33, and
    // 24 times that below 2^38.
    const std::uint64_t records = std::uint64_t{counts.slots} + counts.written;
    const std::uint64_t table_end = head_size(version) + record_size * records;  // below 2^38
    // Checked before the CRC is read. With 2 slots and 1 written record in version 2, the table
    // ends at 32 + 3 x 24 = 104, so at least 108 bytes are needed.
    if (backup.size() < table_end + table_crc_size) {
        throw SlotBackupError("slot backup ends at " + std::to_string(backup.size()) +
                              ", before the end of its table of " + std::to_string(records) +
                              " records and their CRC at " +
                              std::to_string(table_end + table_crc_size));
    }
    const auto table = backup.first(static_cast<std::size_t>(table_end));
    const std::uint32_t stored = load_u32_le(backup.data() + table_end);
    const std::uint32_t computed = crc32_of(table);
    if (stored != computed) {
        throw SlotBackupError("slot backup table (bytes 0 to " + std::to_string(table_end) +
                              ") fails its CRC-32: stored " + std::to_string(stored) +
                              ", computed " + std::to_string(computed));
    }
    // A view into the caller's buffer, without the CRC that follows it.
    return table;
}

// Takes the bytes at the cursor as this record's, so calls must follow record order. The result
// owns a copy and does not depend on the backup's buffer.
SavedSlot checked_slot(const SlotRecord& record, std::size_t number, AccUnpack& slots) {
    // Compared by subtraction because the sum itself could wrap: at position max - 9, a length of
    // 9 passes and 10 throws.
    if (record.length > std::numeric_limits<std::uint64_t>::max() - record.position) {
        throw SlotBackupError(describe(record, number) + " ends past 2^64");
    }
    if (record.length > slots.remaining()) {
        throw SlotBackupError(describe(record, number) + " needs its bytes at backup position " +
                              std::to_string(slots.offset) + ", but the backup ends at " +
                              std::to_string(slots.data.size()));
    }
    const auto bytes = slots.data.subspan(slots.offset, static_cast<std::size_t>(record.length));
    const std::uint32_t computed = crc32_of(bytes);
    if (computed != record.crc) {
        throw SlotBackupError(describe(record, number) + " fails its CRC-32: stored " +
                              std::to_string(record.crc) + ", computed " +
                              std::to_string(computed));
    }
    // Records hold no backup position, so this step alone tells where the next one's bytes start.
    slots.offset += bytes.size();
    return {record.name_hash, record.position, Bytes(bytes.begin(), bytes.end())};
}

}  // namespace

std::optional<SlotExtent> slot_in_file(const ArchiveHeader& header, const FileEntry& entry,
                                       std::uint64_t file_size) {
    // Asking for one byte tests whether the slot's start is in the file. An empty slot is ruled
    // out separately, since that test ignores its size.
    if (entry.size == 0 || !slot_lies_inside(header, entry.offset, 1, file_size)) {
        return std::nullopt;
    }
    const std::uint64_t position = header.data_pos + entry.offset;
    // With data_pos 1000, offset 500, size 300 and a file of 1600 bytes, the position is 1500 and
    // the length min(300, 100) = 100. The subtraction cannot wrap, as the start lies inside the
    // file.
    return SlotExtent{entry.name_hash, position, std::min(entry.size, file_size - position)};
}

std::optional<SavedSlot> save_slot(File& archive, const ArchiveHeader& header,
                                   const FileEntry& entry) {
    const std::optional<SlotExtent> extent = slot_in_file(header, entry, archive.size());
    if (!extent) {
        return std::nullopt;
    }
    SavedSlot slot{entry.name_hash, extent->position, Bytes(extent->length)};
    archive.read_at(extent->position, slot.bytes);
    return slot;
}

std::vector<SlotExtent> slots_to_save(const ArchiveHeader& header,
                                      std::span<const std::optional<FoundEntry>> found,
                                      std::uint64_t archive_size) {
    std::vector<SlotExtent> extents;
    // Entries not found or wholly outside the file are left out, so the result's indexes need not
    // match those of `found`.
    for (const std::optional<FoundEntry>& named : found) {
        if (!named) {
            continue;
        }
        if (const auto extent = slot_in_file(header, named->entry, archive_size)) {
            extents.push_back(*extent);
        }
    }
    return extents;
}

SlotBackup take_slot_backup(File& archive, std::span<const SlotExtent> extents,
                            std::span<const std::uint8_t> front) {
    // `written` is not named here and so keeps its default, an empty list, not the nullopt that
    // marks a version 1 backup.
    SlotBackup backup{front.size(), crc32_of(front), {}};
    for (const SlotExtent& extent : extents) {
        SavedSlot slot{extent.name_hash, extent.position, Bytes(extent.length)};
        archive.read_at(extent.position, slot.bytes);
        backup.slots.push_back(std::move(slot));
    }
    return backup;
}

std::uint32_t crc32_of_start(File& file, std::uint64_t length) {
    std::uint32_t crc = 0;
    PieceReader pieces(file, 0, length);
    while (pieces.next()) {
        // Passing the previous CRC continues it, so the pieces add up to the CRC of the whole
        // stretch.
        crc = crc32_of(pieces.piece(), crc);
    }
    return crc;
}

Bytes serialise_slot_backup(const SlotBackup& backup) {
    static const std::vector<SavedSlot> none;
    // A nullopt list is stored as a count of 0. Since the version written is always 2, it reads
    // back as an empty list.
    const std::vector<SavedSlot>& written = backup.written ? *backup.written : none;
    Bytes out(magic.begin(), magic.end());
    HeadLayout::store(
        out, std::make_tuple(format_version, static_cast<std::uint32_t>(backup.slots.size()),
                             backup.front_length, backup.front_crc,
                             static_cast<std::uint32_t>(written.size())));
    // All records come before any bytes, slots first. The second loop must keep this same order,
    // because the reader pairs bytes with records by order alone.
    for (const auto* stretches : {&backup.slots, &written}) {
        for (const SavedSlot& slot : *stretches) {
            SlotRecord record{slot.name_hash, slot.position, slot.bytes.size(),
                              crc32_of(slot.bytes)};
            SlotRecordLayout::store(out, fields_of(record));
        }
    }
    // Computed when `out` holds exactly the magic, head and records; the slots' bytes appended
    // later are covered by their records' own CRCs.
    append_u32_le(out, crc32_of(out));
    for (const auto* stretches : {&backup.slots, &written}) {
        for (const SavedSlot& slot : *stretches) {
            out.insert(out.end(), slot.bytes.begin(), slot.bytes.end());
        }
    }
    return out;
}

SlotBackup parse_slot_backup(std::span<const std::uint8_t> bytes) {
    const auto table = checked_table(bytes);
    const TableCounts counts = counts_of(table);
    AccUnpack table_cursor(table, front_at);
    SlotBackup backup;
    std::tie(backup.front_length, backup.front_crc) = table_cursor.unpack<FrontLayout>();
    // Skips the written count in version 2; in version 1 the cursor is already at 28.
    table_cursor.offset = static_cast<std::size_t>(head_size(counts.version));
    const auto records = table_cursor.unpack_list<SlotRecordLayout, SlotRecord>(
        std::size_t{counts.slots} + counts.written);

    // This cursor runs over the whole backup, not just the table, and starts past the table's CRC.
    AccUnpack slots_cursor(bytes, table.size() + table_crc_size);
    backup.slots.reserve(counts.slots);
    for (std::size_t i = 0; i < counts.slots; ++i) {
        backup.slots.push_back(checked_slot(records[i], i, slots_cursor));
    }
    // Set explicitly because a new SlotBackup starts with an empty list, which would claim that
    // nothing was written.
    if (counts.version == first_version) {
        backup.written = std::nullopt;
    } else {
        // Numbering runs on from the slots: with 2 slots and 3 written records, these are records
        // 2 to 4, and errors name them so.
        for (std::size_t i = counts.slots; i < records.size(); ++i) {
            backup.written->push_back(checked_slot(records[i], i, slots_cursor));
        }
    }
    // No CRC covers bytes after the last slot, so only this check notices them.
    if (slots_cursor.remaining() != 0) {
        throw SlotBackupError(std::to_string(slots_cursor.remaining()) +
                              " bytes follow the last slot at backup position " +
                              std::to_string(slots_cursor.offset));
    }
    return backup;
}

void write_slot_backup(const std::filesystem::path& path, const SlotBackup& backup) {
    write_file_atomically(path, serialise_slot_backup(backup));
}

void rewrite_slot_backup(const std::filesystem::path& path, const SlotBackup& backup) {
    replace_file_atomically(path, serialise_slot_backup(backup));
}

SlotBackup read_slot_backup(File& file) {
    return parse_slot_backup(read_all(file));
}

bool record_contents(SlotBackup& backup, std::span<const SavedSlot> contents) {
    bool added = false;
    for (const SavedSlot& content : contents) {
        // Compares hash, position and bytes, so different bytes for the same slot are added as a
        // new content. Searching the growing list also drops repeats within `contents`. `written`
        // must hold a list, and `contents` must not view that list, since push_back may move it.
        if (std::ranges::find(*backup.written, content) == backup.written->end()) {
            backup.written->push_back(content);
            added = true;
        }
    }
    return added;
}

}  // namespace qd5
