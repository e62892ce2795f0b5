/*
 * Parses a slot backup and writes it back over the same file in an older layout: a header, one row
 * for each slot, a checksum, then the slots' bytes in the order of the rows.
 */
#include "tests/support/first_format_backup.h"

#include "base/bytes.h"
#include "patch/crc32.h"
#include "patch/slot_backup.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5::test_support {

void rewrite_in_the_first_format(const std::filesystem::path& slots_file) {
    const SlotBackup backup = parse_slot_backup(read_file(slots_file));
    Bytes first = text_bytes("QD5SLOTS");
    append_u32_le(first, 1);
    append_u32_le(first, static_cast<std::uint32_t>(backup.slots.size()));
    append_u64_le(first, backup.front_length);
    append_u32_le(first, backup.front_crc);
    for (const SavedSlot& slot : backup.slots) {
        append_u32_le(first, slot.name_hash);
        append_u64_le(first, slot.position);
        append_u64_le(first, slot.bytes.size());
        append_u32_le(first, crc32_of(slot.bytes));
    }
    // The checksum is taken before it is appended, so it covers the header and rows but neither
    // itself nor the slots' bytes.
    append_u32_le(first, crc32_of(first));
    for (const SavedSlot& slot : backup.slots) {
        first.insert(first.end(), slot.bytes.begin(), slot.bytes.end());
    }
    write_file(slots_file, first);
}

}  // namespace qd5::test_support
