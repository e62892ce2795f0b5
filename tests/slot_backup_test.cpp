/*
 * Checks the backup that keeps the original bytes of overwritten slots and the contents written
 * into them: its byte layout, its reading, and the way it reaches the disk. A serialised backup is
 * a header, a table of 24-byte records, a CRC-32 over both, and then the contents, each with its
 * own CRC in its record. Some tests compare with bytes laid out by hand, others damage a
 * serialised sample and expect SlotBackupError. The rest cover how a slot is cut at the end of the
 * archive and what a failed rewrite leaves behind.
 */
#include "patch/slot_backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "os/atomic_file.h"
#include "tests/support/fault_plan.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

using test_support::pattern_bytes;
using test_support::read_file;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

// Three slots, one of them empty, two contents written into the first, and a front part check
// with every byte distinct.
SlotBackup sample_backup() {
    // The second position needs 33 bits, so storing it in 32 would show. Five records put the
    // table's end at 32 + 5 * 24 = 152, its CRC at 152 to 155 and the 625 content bytes from 156
    // on, 781 bytes in all.
    return {0x0102030405060708,
            0xA1B2C3D4,
            {{2049330660, 0x20000, pattern_bytes(300, 1)},
             {365555210, 0x1FFFFFFFFull, {}},
             {1353760567, 77, pattern_bytes(5, 2)}},
            std::vector<SavedSlot>{{2049330660, 0x20000, pattern_bytes(120, 3)},
                                   {2049330660, 0x20000, pattern_bytes(200, 4)}}};
}

// The table's CRC made right again after a field was changed on purpose, so that the checks
// behind it are reached.
void reseal(Bytes& bytes) {
    // The slot count is at byte 12. Version 1 has no written count, so byte 28 already belongs to
    // its first record and must not be read as one.
    const std::size_t records =
        std::size_t{load_u32_le(bytes.data() + 12)} +
        (load_u32_le(bytes.data() + 8) == 1 ? 0 : load_u32_le(bytes.data() + 28));
    // The header takes 28 bytes in version 1 and 32 in the other case; a record takes 4 + 8 + 8 +
    // 4 = 24. A forged count of 0xFFFFFFFF gives a table end far beyond the buffer, and the
    // function returns below.
    const std::size_t table_end = (load_u32_le(bytes.data() + 8) == 1 ? 28 : 32) + 24 * records;
    if (table_end + 4 > bytes.size()) {
        return;  // no table to seal: the size check comes first
    }
    // Covers the header as well as the records, everything in front of the CRC itself.
    const std::uint32_t crc = crc32_of(std::span(bytes).first(table_end));
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, like the other numbers in the backup.
        bytes[table_end + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
}

// Overwrites four bytes in place and never grows the buffer, so at + 4 must not pass its end.
// put_u64 does the same with eight.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    Bytes field;
    append_u32_le(field, value);
    std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

void put_u64(Bytes& bytes, std::size_t at, std::uint64_t value) {
    Bytes field;
    append_u64_le(field, value);
    std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(SlotBackupTest, Crc32IsZlibsStandardOne) {
    // 0xCBF43926 is the well-known check value of this CRC for the nine digits; empty input gives
    // 0.
    EXPECT_EQ(crc32_of(text_bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32_of({}), 0u);
}

// Laid out by hand: the layout is what other programs rely on, not just our own round trip.
TEST(SlotBackupTest, LayoutIsTheDocumentedOne) {
    const Bytes slot = text_bytes("xyz");
    const Bytes written = text_bytes("ab");
    Bytes expected = text_bytes("QD5SLOTS");
    // The header after the eight magic bytes: version, slot count, two values about the front
    // part, and at byte 28 the written count, which ends it at 32.
    append_u32_le(expected, 2);
    append_u32_le(expected, 1);
    append_u64_le(expected, 4096);
    append_u32_le(expected, 0xDEADBEEF);
    append_u32_le(expected, 1);
    // A record is name hash, position, length and CRC of the content. Slot records come first,
    // written records after them; here both name the same slot.
    append_u32_le(expected, 7);
    append_u64_le(expected, 0x1122334455);
    append_u64_le(expected, 3);
    append_u32_le(expected, crc32_of(slot));
    append_u32_le(expected, 7);
    append_u64_le(expected, 0x1122334455);
    append_u64_le(expected, 2);
    append_u32_le(expected, crc32_of(written));
    // The argument is worked out before anything is appended, so the CRC covers the 80 bytes in
    // front of it and not itself.
    append_u32_le(expected, crc32_of(expected));
    // The contents follow in the order of their records, with no lengths or gaps between them: 80
    // + 4 + 3 + 2 = 89 bytes.
    expected.insert(expected.end(), slot.begin(), slot.end());
    expected.insert(expected.end(), written.begin(), written.end());

    EXPECT_EQ(serialise_slot_backup({4096,
                                     0xDEADBEEF,
                                     {{7, 0x1122334455, slot}},
                                     std::vector<SavedSlot>{{7, 0x1122334455, written}}}),
              expected);
}

// What the first release wrote: no written count, no written records. It reads as a backup that
// recorded nothing, which is not the same as one that recorded no content.
TEST(SlotBackupTest, FirstVersionIsStillRead) {
    const Bytes slot = text_bytes("xyz");
    Bytes first = text_bytes("QD5SLOTS");
    // Version 1. The header ends at byte 28, straight after the front part's check, and the first
    // record starts there.
    append_u32_le(first, 1);
    append_u32_le(first, 1);
    append_u64_le(first, 4096);
    append_u32_le(first, 0xDEADBEEF);
    append_u32_le(first, 7);
    append_u64_le(first, 0x1122334455);
    append_u64_le(first, 3);
    append_u32_le(first, crc32_of(slot));
    append_u32_le(first, crc32_of(first));
    first.insert(first.end(), slot.begin(), slot.end());

    const SlotBackup read = parse_slot_backup(first);
    // nullopt stands for a backup that recorded nothing, and an empty list would not compare equal
    // to it.
    const SlotBackup expected{4096, 0xDEADBEEF, {{7, 0x1122334455, slot}}, std::nullopt};
    EXPECT_EQ(read, expected);
    // The shorter header needs its own run of cuts, as the sample used further down is written in
    // version 2.
    for (std::size_t length = 0; length < first.size(); ++length) {
        EXPECT_THROW(parse_slot_backup(std::span(first).first(length)), SlotBackupError)
            << "cut to " << length;
    }
}

TEST(SlotBackupTest, RoundTripKeepsEveryField) {
    // The default-made backup covers a table without slot records.
    for (const SlotBackup& backup : {sample_backup(), SlotBackup{}}) {
        EXPECT_EQ(parse_slot_backup(serialise_slot_backup(backup)), backup);
    }
}

TEST(SlotBackupTest, EveryCutAndAnExtraByteAreRefused) {
    const Bytes whole = serialise_slot_backup(sample_backup());
    // Takes in cuts inside the magic, the header, the table, its CRC and the contents.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        EXPECT_THROW(parse_slot_backup(std::span(whole).first(length)), SlotBackupError)
            << "cut to " << length;
    }
    Bytes longer = whole;
    // The parser has to account for the whole input, so a byte left over behind the last content
    // is an error too.
    longer.push_back(0);
    EXPECT_THROW(parse_slot_backup(longer), SlotBackupError);
}

// Works because no byte is left uncovered: the header and table are under the table's CRC and each
// content is under its own. A CRC-32 detects any single flipped bit.
TEST(SlotBackupTest, EveryFlippedBitIsRefused) {
    const Bytes whole = serialise_slot_backup(sample_backup());
    for (std::size_t at = 0; at < whole.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes changed = whole;
            changed[at] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_THROW(parse_slot_backup(changed), SlotBackupError)
                << "byte " << at << ", bit " << bit;
        }
    }
}

// Fields that pass the table's CRC but not what follows: each must fail on its own check,
// before anything is sized from it.
struct ForgedCase {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*forge)(Bytes&);
    // Looked for inside the error's text, so a refusal by a different check fails the test.
    const char* message_part;
    friend void PrintTo(const ForgedCase& c, std::ostream* out) { *out << c.name; }
};

class ForgedField : public testing::TestWithParam<ForgedCase> {};

TEST_P(ForgedField, IsRefusedWithItsOwnMessage) {
    Bytes bytes = serialise_slot_backup(sample_backup());
    GetParam().forge(bytes);
    // Must follow the forging: with a stale CRC, the table check would refuse the backup before
    // the forged field was looked at.
    reseal(bytes);
    try {
        parse_slot_backup(bytes);
        ADD_FAILURE() << "accepted";
    } catch (const SlotBackupError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message_part), std::string::npos)
            << error.what();
    }
}

// The first record starts at byte 32, with its position at +4, its length at +12 and its CRC at
// +20. LengthPast2To64 puts the position 16 below 2^64, so the 300 bytes of the slot pass it.
// WrittenCrc skips four records to reach the fifth, and its CRC is at 32 + 96 + 20 = 148.
INSTANTIATE_TEST_SUITE_P(
    , ForgedField,
    testing::Values(
        ForgedCase{"OtherMagic", [](Bytes& b) { b[0] = 'X'; }, "not a slot backup"},
        ForgedCase{"LaterVersion", [](Bytes& b) { put_u32(b, 8, 3); }, "version 3"},
        ForgedCase{"HugeCount", [](Bytes& b) { put_u32(b, 12, 0xFFFFFFFF); }, "before the end"},
        ForgedCase{"HugeWrittenCount", [](Bytes& b) { put_u32(b, 28, 0xFFFFFFFF); },
                   "before the end"},
        ForgedCase{"HugeLength", [](Bytes& b) { put_u64(b, 32 + 12, std::uint64_t{1} << 62); },
                   "but the backup ends"},
        ForgedCase{"LengthPast2To64", [](Bytes& b) { put_u64(b, 32 + 4, 0xFFFFFFFFFFFFFFF0ull); },
                   "past 2^64"},
        ForgedCase{"SlotCrc", [](Bytes& b) { put_u32(b, 32 + 20, 0); }, "fails its CRC-32"},
        // The last written record: its content comes after every slot's.
        ForgedCase{"WrittenCrc", [](Bytes& b) { put_u32(b, 32 + 4 * 24 + 20, 0); },
                   "fails its CRC-32"}),
    [](const testing::TestParamInfo<ForgedCase>& info) { return info.param.name; });

struct ExtentCase {
    const char* name;
    std::uint64_t offset;
    std::uint64_t size;
    // nullopt where no byte of the slot lies inside the file.
    std::optional<SlotExtent> expected;  // for data_pos 100 in a file of 1000 bytes
    friend void PrintTo(const ExtentCase& c, std::ostream* out) { *out << c.name; }
};

class SlotInFile : public testing::TestWithParam<ExtentCase> {};

TEST_P(SlotInFile, IsTheSlotCutAtTheFilesEnd) {
    ArchiveHeader header;
    header.data_pos = 100;
    FileEntry entry;
    entry.offset = GetParam().offset;
    entry.size = GetParam().size;
    const std::optional<SlotExtent> got = slot_in_file(header, entry, 1000);
    // Fatal, so that neither optional is dereferenced when only one holds a value.
    ASSERT_EQ(got.has_value(), GetParam().expected.has_value());
    if (got) {
        EXPECT_EQ(got->position, GetParam().expected->position);
        EXPECT_EQ(got->length, GetParam().expected->length);
    }
}

// Offsets count from data_pos. In PassingTheEnd the slot starts at 100 + 890 = 990 and 10 of its
// 20 bytes are left before 1000; offset 900 starts at 1000 and leaves none. With the largest
// offset, adding 100 would wrap round to 99, a place inside the file, so the sum must not be
// trusted unchecked. An empty slot gives nothing even inside the file.
INSTANTIATE_TEST_SUITE_P(
    , SlotInFile,
    testing::Values(ExtentCase{"Inside", 10, 20, SlotExtent{0, 110, 20}},
                    ExtentCase{"EndingAtTheEnd", 880, 20, SlotExtent{0, 980, 20}},
                    ExtentCase{"PassingTheEnd", 890, 20, SlotExtent{0, 990, 10}},
                    ExtentCase{"StartingAtTheEnd", 900, 20, std::nullopt},
                    ExtentCase{"StartingPastTheEnd", 901, 1, std::nullopt},
                    ExtentCase{"OffsetNear2To64", std::numeric_limits<std::uint64_t>::max(), 5,
                               std::nullopt},
                    ExtentCase{"Empty", 10, 0, std::nullopt}),
    [](const testing::TestParamInfo<ExtentCase>& info) { return info.param.name; });

TEST(SlotBackupTest, SaveSlotReadsTheStoredBytesCutAtTheEnd) {
    TempDir temp;
    const auto path = temp.path() / "archive";
    const Bytes stored = pattern_bytes(1000, 3);
    write_file(path, stored);
    File archive = File::open_existing(path);
    ArchiveHeader header;
    header.data_pos = 100;
    FileEntry entry;
    entry.name_hash = 42;
    // The slot starts at 100 + 850 = 950 and is recorded as 500 bytes, of which the 1000-byte file
    // holds 50.
    entry.offset = 850;
    entry.size = 500;

    const std::optional<SavedSlot> slot = save_slot(archive, header, entry);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->name_hash, 42u);
    EXPECT_EQ(slot->position, 950u);
    EXPECT_EQ(slot->bytes, Bytes(stored.begin() + 950, stored.end()));
}

TEST(SlotBackupTest, WrittenFileReadsBackAndLeavesNoTemporary) {
    TempDir temp;
    const auto path = temp.path() / "a.slots_bak";
    // A temporary left from an interrupted run must neither stop the write nor survive it.
    write_file(temp.path() / "a.slots_bak.tmp", text_bytes("left by a run cut off"));

    write_slot_backup(path, sample_backup());
    File file = File::open_for_reading(path);
    EXPECT_EQ(read_slot_backup(file), sample_backup());
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "a.slots_bak.tmp"));
}

// Whichever step of a rewrite fails, the file holds the old backup or the new one, whole: the old
// one while the move has not happened, the new one once only the folder's sync failed.
TEST(SlotBackupTest, ARewriteThatFailsLeavesTheOldBackupOrTheNewWhole) {
    TempDir temp;
    const auto path = temp.path() / "a.slots_bak";
    const SlotBackup old_backup = sample_backup();
    SlotBackup new_backup = sample_backup();
    // A third written record makes the new backup differ from the old, so the two can be told
    // apart after a failure.
    new_backup.written->push_back({1353760567, 77, pattern_bytes(5, 9)});

    int failures_leaving_the_new = 0;
    // Fails the first operation, then the second, and so on. There is no fixed bound: the loop
    // ends once the number lies beyond the rewrite's last operation and the rewrite succeeds.
    for (int failing = 1;; ++failing) {
        SCOPED_TRACE("failing operation " + std::to_string(failing));
        // Puts the old backup back before each round, outside the fault plan, so this write does
        // not use up the operation that is meant to fail.
        write_file(path, serialise_slot_backup(old_backup));
        bool failed = false;
        {
            // The inner block ends the plan before the file is read back, so the checks below run
            // without injected failures.
            const test_support::ScopedFaultPlan plan("fail:" + std::to_string(failing));
            try {
                rewrite_slot_backup(path, new_backup);
            } catch (const IoError&) {
                failed = true;
            }
        }
        // Parsing doubles as the check that the file is whole, since a half-written backup would
        // throw here.
        const SlotBackup found = parse_slot_backup(read_file(path));
        // Holds for failed rounds too: the rewrite has to clear away its temporary file on the way
        // out.
        EXPECT_FALSE(std::filesystem::exists(temporary_path(path)));
        if (!failed) {
            EXPECT_EQ(found, new_backup);
            break;
        }
        EXPECT_TRUE(found == old_backup || found == new_backup);
        failures_leaving_the_new += found == new_backup ? 1 : 0;
    }
    // Exactly one failing step may leave the new backup in place; a higher count would mean that
    // more than the sync can fail after the move.
    EXPECT_EQ(failures_leaving_the_new, 1) << "the folder's sync, after the move";
}

}  // namespace
}  // namespace qd5
