/*
 * Checks AccUnpack, a cursor that reads little-endian values, records and lists from a byte buffer
 * and moves its public offset past what it read. A read that does not fit throws OutOfRangeError
 * and leaves the offset where it was, so a caller can set it elsewhere and go on. Most buffers
 * hold counting bytes, so an expected value shows which offsets it was read from.
 */
#include "archive/cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <tuple>
#include <vector>

#include "archive/index.h"

namespace qd5 {
namespace {

// 0x00, 0x01, 0x02, ...: a value read at offset n has its low byte equal to n.
Bytes counting_bytes(std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The cast wraps after 255, so a byte names its offset only in buffers of up to 256 bytes.
        out[i] = static_cast<std::uint8_t>(i);
    }
    return out;
}

TEST(CursorTest, ReadsLittleEndianAndAdvances) {
    const Bytes data = counting_bytes(12);
    AccUnpack cursor(data);
    EXPECT_EQ(cursor.unpack<u32>(), 0x03020100u);
    // The u64 starts at offset 4, straight after the u32: values are packed, with no padding to an
    // 8-byte boundary.
    EXPECT_EQ(cursor.unpack<u64>(), 0x0B0A090807060504u);
    EXPECT_EQ(cursor.offset, 12u);
    EXPECT_EQ(cursor.remaining(), 0u);
}

TEST(CursorTest, ReadsTheLastFourBytesButNotOneMore) {
    const Bytes data = counting_bytes(10);
    AccUnpack cursor(data, 6);
    EXPECT_EQ(cursor.unpack<u32>(), 0x09080706u);

    // From 7 only three of the ten bytes are left, one too few for a u32.
    cursor.offset = 7;
    EXPECT_THROW(cursor.unpack<u32>(), OutOfRangeError);
    EXPECT_EQ(cursor.offset, 7u);
    EXPECT_THROW(cursor.unpack<u64>(), OutOfRangeError);
    EXPECT_EQ(cursor.offset, 7u);
}

TEST(CursorTest, FailedListReadLeavesOffsetUnchanged) {
    const Bytes data = counting_bytes(40);
    AccUnpack cursor(data, 4);
    // Nine u32 fit, ten do not; a list must not read its first items before failing.
    EXPECT_THROW(cursor.unpack_list<u32>(10), OutOfRangeError);
    EXPECT_EQ(cursor.offset, 4u);
    // Records here take 16 bytes, so three need 48 where 36 remain, though two would fit.
    EXPECT_THROW((cursor.unpack_list<DirRecordLayout, DirEntry>(3)), OutOfRangeError);
    EXPECT_EQ(cursor.offset, 4u);

    const auto list = cursor.unpack_list<u32>(9);
    ASSERT_EQ(list.size(), 9u);
    // The ninth value starts at 4 + 8 * 4 = 36, which is 0x24, its low byte.
    EXPECT_EQ(list.back(), 0x27262524u);
    EXPECT_EQ(cursor.offset, 40u);
}

TEST(CursorTest, OffsetSetPastTheEndFailsAndCanBeSetBack) {
    const Bytes data = counting_bytes(8);
    AccUnpack cursor(data);
    cursor.offset = 20;
    // The offset is beyond the end, so a plain 8 - 20 in unsigned arithmetic would wrap to a huge
    // count and let the reads below through.
    EXPECT_EQ(cursor.remaining(), 0u);
    EXPECT_THROW(cursor.unpack<u32>(), OutOfRangeError);
    EXPECT_THROW(cursor.unpack_list<u32>(1), OutOfRangeError);
    EXPECT_EQ(cursor.offset, 20u);

    cursor.offset = 4;
    EXPECT_EQ(cursor.unpack<u32>(), 0x07060504u);
}

// Counts whose byte total wraps around 2^64 (or would be enormous) must fail, not allocate.
TEST(CursorTest, HostileCountsFailBeforeAllocating) {
    const Bytes data = counting_bytes(64);
    const std::vector<std::uint64_t> counts = {
        0xFFFFFFFF,
        std::uint64_t{1} << 62,  // x 4 wraps to 0
        std::uint64_t{1} << 59,  // x 32 wraps to 0
        std::numeric_limits<std::uint64_t>::max(),
    };
    for (const std::uint64_t count : counts) {
        SCOPED_TRACE("count " + std::to_string(count));
        // Starting at 8 also tests the sum with the offset: the largest count times 4 wraps to
        // 2^64 - 4, and adding 8 wraps again to 4, which would seem to fit in 64 bytes.
        AccUnpack cursor(data, 8);
        EXPECT_THROW(cursor.unpack_list<u32>(count), OutOfRangeError);
        EXPECT_THROW((cursor.unpack_list<FileRecordLayout, FileEntry>(count)), OutOfRangeError);
        EXPECT_EQ(cursor.offset, 8u);
    }
}

TEST(CursorTest, FileRecordFieldsComeFromTheirOwnBytes) {
    Bytes record;
    append_u64_le(record, 0x1122334455667788);  // offset, bytes 0..7
    append_u32_le(record, 0xA1B2C3D4);          // key, 8..11
    append_u64_le(record, 0x0000000500000007);  // size, 12..19: above 2^32
    append_u32_le(record, 0x0BADF00D);          // index, 20..23
    append_u32_le(record, 0x00C0FFEE);          // flags, 24..27
    append_u32_le(record, 0xFFFFFFFF);          // reserved, 28..31
    Bytes data = record;
    append_u32_le(data, 0x5A5A5A5A);  // the next value, to show the reserved bytes were skipped
    AccUnpack cursor(data);

    // The binding takes five values, as the reserved bytes yield none. The values differ from one
    // another, so swapped fields or a wrong width would show.
    const auto [offset, key, size, index, flags] = cursor.unpack<FileRecordLayout>();
    EXPECT_EQ(offset, 0x1122334455667788u);
    EXPECT_EQ(key, 0xA1B2C3D4u);
    EXPECT_EQ(size, 0x0000000500000007u);
    EXPECT_EQ(index, 0x0BADF00Du);
    EXPECT_EQ(flags, 0x00C0FFEEu);
    EXPECT_EQ(cursor.offset, 32u);
    EXPECT_EQ(cursor.unpack<u32>(), 0x5A5A5A5Au);

    AccUnpack again(data);
    // The list form fills a FileEntry from the same layout, so its members must match the layout's
    // order.
    const auto entries = again.unpack_list<FileRecordLayout, FileEntry>(1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, 0x0000000500000007u);
    EXPECT_EQ(entries[0].index, 0x0BADF00Du);
    EXPECT_EQ(entries[0].flags, 0x00C0FFEEu);
}

TEST(CursorTest, DirectoryRecordsAndMixedLayouts) {
    const Bytes data = counting_bytes(36);
    AccUnpack cursor(data);
    const auto dirs = cursor.unpack_list<DirRecordLayout, DirEntry>(2);
    ASSERT_EQ(dirs.size(), 2u);
    // The second record starts at 16 (0x10), so its fields begin with the bytes 0x10, 0x14 and
    // 0x18.
    EXPECT_EQ(dirs[1].name_hash, 0x13121110u);
    EXPECT_EQ(dirs[1].size, 0x17161514u);
    EXPECT_EQ(dirs[1].offset, 0x1B1A1918u);

    cursor.offset = 0;
    // The u64 starts at 4 + 9 = 13, hence its low byte 0x0D, and ends at 21: skipped bytes move
    // the offset but give no value.
    const auto [a, b] = cursor.unpack<Layout<u32, skip<9>, u64>>();
    EXPECT_EQ(a, 0x03020100u);
    EXPECT_EQ(b, 0x14131211100F0E0Du);
    EXPECT_EQ(cursor.offset, 21u);
}

}  // namespace
}  // namespace qd5
