/*
 * Checks that an archive's index survives parsing and rewriting, and that damaged or hostile input
 * is refused with the right error. Apart from the block size check, which fills in its indexes by
 * hand, the tests build an archive from a recipe and take the builder's layout and bytes as the
 * truth to compare with. Parsing runs either on the builder's plain region or through a file, by
 * way of read_header, ArchiveFront and parse_index. The hostile tests also read a process-wide
 * record of the largest allocation, which has to be reset just before the code being measured.
 */
#include "archive/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_front.h"
#include "archive/crypt.h"
#include "archive_tool/archive_builder.h"
#include "base/errors.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

// Hostile counts and positions must fail before anything is sized from them; the largest single
// request made through operator new shows whether that held. The replacement serves the whole
// archive_tests executable.
namespace {
// Atomic because operator new may run on several threads at once. It holds the largest single
// request since the last reset, not a running total.
std::atomic<std::size_t> largest_request{0};
}  // namespace

// Out of line, or GCC sees malloc and free through them and warns of mismatched pairs.
[[gnu::noinline]] void* operator new(std::size_t size) {
    // The size is recorded before malloc is tried, so a huge request that fails still shows. A
    // stale low value here does no harm, as the exchange below reloads it.
    std::size_t seen = largest_request.load(std::memory_order_relaxed);
    // A failed exchange puts the current maximum into seen, so the loop ends once this size is
    // stored or another thread has stored one at least as large. With 100 on record, a request for
    // 64 never enters the exchange.
    while (size > seen && !largest_request.compare_exchange_weak(seen, size)) {
    }
    // operator new must return a non-null pointer even for size 0, while malloc(0) may return
    // null, so one byte is asked for instead.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
// Forwards to the single-object form, so array requests enter the same record and come from the
// same malloc.
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
[[gnu::noinline]] void operator delete(void* block) noexcept {
    // Must stay free, since each block handed out above comes from malloc. A null pointer is
    // allowed and does nothing.
    std::free(block);
}
void operator delete[](void* block) noexcept {
    ::operator delete(block);
}
// The compiler may call the sized forms in place of the plain ones. They drop the size, which free
// does not need, and end in the same free.
void operator delete(void* block, std::size_t) noexcept {
    ::operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    ::operator delete(block);
}

namespace qd5 {
namespace {

using synthetic::ArchiveRecipe;
using synthetic::build_archive;
using synthetic::BuiltArchive;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

// The front part read through the file, as open_archive reads it, with its region parsed.
ArchiveIndex read_index(File& file, const ArchiveHeader& header) {
    // The temporary ArchiveFront lives until the end of this full expression, so its region is
    // still there while parse_index reads it.
    return parse_index(ArchiveFront::read(file, header).region());
}

// 1 MiB, far above what the small archives here need and far below what the hostile counts would
// ask for: 0xFFFFFFFF names of 4 bytes come to almost 16 GiB.
constexpr std::size_t sane_allocation = 1 << 20;

// Resets the shared record, so calls must not be nested, and an allocation made by another thread
// during the action counts too. Whatever the action allocates is included, even by the test's own
// checks.
std::size_t largest_allocation_during(auto&& action) {
    largest_request = 0;
    action();
    return largest_request;
}

// Every field distinct, a directory whose record hash differs from its block hash, a slot
// larger than its content, a flag in the top bit.
ArchiveRecipe two_dirs_three_files() {
    ArchiveRecipe recipe;
    // The second directory's record_hash differs from its name_hash, so a parser that filled one
    // from the other would be caught. The first leaves it unset, and both places then hold
    // 0xD1D1D1D1.
    recipe.dirs = {
        {.name_hash = 0xD1D1D1D1, .size = 5, .offset = 0x10},
        {.name_hash = 0xD2D2D2D2, .size = 7, .offset = 0x20, .record_hash = 0xEEEE0002},
    };
    // The second file has 300 bytes of content in a slot of 320, and its record carries the 320.
    // The third file's flags use bit 31, which a signed or narrowed read could spoil.
    recipe.files = {
        {.name_hash = 0xF1F1F1F1, .key = 0x11111111, .content = text_bytes("first"), .flags = 1},
        {.name_hash = 0xF2F2F2F2,
         .key = 0x22222222,
         .content = pattern_bytes(300, 2),
         .slot_size = 320,
         .index = 1},
        {.name_hash = 0xF3F3F3F3,
         .key = 0x33333333,
         .content = text_bytes("third"),
         .index = 7,
         .flags = 0x80000000},
    };
    return recipe;
}

// The same, with room to spare in both blocks, every spare byte set, and a tail.
ArchiveRecipe two_dirs_three_files_cluttered() {
    ArchiveRecipe recipe = two_dirs_three_files();
    // 16 bytes of head, two hashes of 4 and 8 spare bytes make 32.
    recipe.dir_names_byte_size = 16 + 4 * 2 + 8;
    // 16 + 12 + 13 = 41, which is no multiple of 4. The file block starts at 64, so the file
    // records start at 105 and have to be read without relying on alignment.
    recipe.file_names_byte_size = 16 + 4 * 3 + 13;
    recipe.filler = 0x5A;
    recipe.tail = text_bytes("tail bytes nobody parses");
    return recipe;
}

// A failed ASSERT leaves only this helper, not the test that called it. The amounts are asserted
// first because the loops index the parsed vectors by the recipe's counts.
void expect_index_matches(const ArchiveIndex& index, const ArchiveRecipe& recipe,
                          const BuiltArchive& built) {
    ASSERT_EQ(index.dir_amount(), recipe.dirs.size());
    ASSERT_EQ(index.dir_names.size(), recipe.dirs.size());
    ASSERT_EQ(index.directories.size(), recipe.dirs.size());
    // The directory block starts at region offset 0, so the offset of its records is also the
    // block's byte size. The file block starts later, so its own start is subtracted below, as in
    // 92 - 64 = 28.
    EXPECT_EQ(index.dir_names_byte_size, built.layout.dir_records);
    for (std::size_t i = 0; i < recipe.dirs.size(); ++i) {
        SCOPED_TRACE("directory " + std::to_string(i));
        const auto& dir = recipe.dirs[i];
        EXPECT_EQ(index.dir_names[i], dir.name_hash);
        // The hash in the record is stored apart from the one in the name block, and is the same
        // only when the recipe gives no record_hash.
        EXPECT_EQ(index.directories[i].name_hash, dir.record_hash.value_or(dir.name_hash));
        EXPECT_EQ(index.directories[i].size, dir.size);
        EXPECT_EQ(index.directories[i].offset, dir.offset);
    }
    ASSERT_EQ(index.file_amount(), recipe.files.size());
    ASSERT_EQ(index.files.size(), recipe.files.size());
    EXPECT_EQ(index.file_names_byte_size, built.layout.file_records - built.layout.file_block);
    for (std::size_t i = 0; i < recipe.files.size(); ++i) {
        SCOPED_TRACE("file " + std::to_string(i));
        const auto& file = recipe.files[i];
        EXPECT_EQ(index.files[i].name_hash, file.name_hash);
        EXPECT_EQ(index.files[i].offset, built.files[i].offset);
        EXPECT_EQ(index.files[i].key, file.key);
        // The size in the record may exceed the content's length, so it is compared with what the
        // builder recorded and not with content.size().
        EXPECT_EQ(index.files[i].size, built.files[i].record_size);
        EXPECT_EQ(index.files[i].index, file.index);
        EXPECT_EQ(index.files[i].flags, file.flags);
    }
}

// dir_amount 2 in a 32-byte block, file_amount 3 in a 28-byte block, positions worked out by hand.
TEST(IndexTest, PlacementOfBlocksAndRecords) {
    ArchiveRecipe recipe = two_dirs_three_files();
    recipe.dir_names_byte_size = 32;
    recipe.file_names_byte_size = 28;
    const BuiltArchive built = build_archive(recipe);
    // 32 bytes of block and two records of 16 give 64. From there 28 bytes of block and three
    // records of 32 give 188. The fixed offsets below hold only for these two values, so the test
    // stops if they differ.
    ASSERT_EQ(built.layout.file_block, 64u);
    ASSERT_EQ(built.layout.records_end, 188u);

    const ArchiveIndex index = parse_index(built.plain_region);
    expect_index_matches(index, recipe, built);

    const Bytes out = serialise_index(index);
    ASSERT_EQ(out.size(), 188u);
    // A block's head has its byte size at 0 and its count at 4, and the hashes begin at 16.
    EXPECT_EQ(load_u32_le(&out[0]), 32u);
    EXPECT_EQ(load_u32_le(&out[4]), 2u);
    EXPECT_EQ(load_u32_le(&out[16]), 0xD1D1D1D1u);
    EXPECT_EQ(load_u32_le(&out[20]), 0xD2D2D2D2u);
    // The two hashes end at 24 and the records begin at 32, so these 8 bytes are the spare room,
    // which must come out as zero.
    EXPECT_EQ(load_u64_le(&out[24]), 0u);
    EXPECT_EQ(load_u32_le(&out[32]), 0xD1D1D1D1u);
    EXPECT_EQ(load_u32_le(&out[36]), 5u);
    // Directory records are 16 bytes apart, so 48 is the second one. It must keep its own hash,
    // not the 0xD2D2D2D2 of the name block.
    EXPECT_EQ(load_u32_le(&out[48]), 0xEEEE0002u);
    EXPECT_EQ(load_u32_le(&out[56]), 0x20u);
    EXPECT_EQ(load_u32_le(&out[64]), 28u);
    EXPECT_EQ(load_u32_le(&out[68]), 3u);
    EXPECT_EQ(load_u32_le(&out[80]), 0xF1F1F1F1u);
    EXPECT_EQ(load_u32_le(&out[88]), 0xF3F3F3F3u);
    // The file records start at 64 + 28 = 92 and are 32 bytes apart, hence 92, 124 and 156. Within
    // a record the key is at 8, the size at 12, the index at 20 and the flags at 24.
    EXPECT_EQ(load_u32_le(&out[92 + 8]), 0x11111111u);    // file 0's key
    EXPECT_EQ(load_u64_le(&out[124 + 12]), 320u);         // file 1's size
    EXPECT_EQ(load_u32_le(&out[156 + 20]), 7u);           // file 2's index
    EXPECT_EQ(load_u32_le(&out[156 + 24]), 0x80000000u);  // file 2's flags
    EXPECT_EQ(out, Bytes(built.plain_region.begin(), built.plain_region.begin() + 188));
}

// Rebuilding the cluttered region must give the tidy one: fill and reserved bytes zero,
// everything else as stored.
TEST(IndexTest, SerialiseZeroesFillAndReservedOnly) {
    const ArchiveRecipe cluttered = two_dirs_three_files_cluttered();
    ArchiveRecipe tidy = cluttered;
    tidy.filler = 0;
    const BuiltArchive stored = build_archive(cluttered);
    const BuiltArchive expected = build_archive(tidy);
    const std::size_t end = expected.layout.records_end;
    // Makes sure the filler really changed the region. If the two were equal, a serialiser that
    // kept the clutter would pass the last check too.
    ASSERT_NE(Bytes(stored.plain_region.begin(), stored.plain_region.begin() + end),
              Bytes(expected.plain_region.begin(), expected.plain_region.begin() + end));

    const ArchiveIndex index = parse_index(stored.plain_region);
    expect_index_matches(index, cluttered, stored);
    EXPECT_EQ(serialise_index(index),
              Bytes(expected.plain_region.begin(), expected.plain_region.begin() + end));
}

TEST(IndexTest, SizesAndOffsetsAbove4GiBSurvive) {
    ArchiveRecipe recipe = two_dirs_three_files();
    // Cut to 32 bits this size would read as 5, and the offset below as 3, so a narrowed field
    // cannot pass unnoticed.
    recipe.files[0].record_size = 0x1'0000'0005;
    recipe.files[2].offset = 0x2'0000'0003;  // nothing stored: the slot lies past the end
    // With content left in, the builder would have bytes to place more than 8 GiB into the data.
    recipe.files[2].content.clear();
    const BuiltArchive built = build_archive(recipe);

    const ArchiveIndex index = parse_index(built.plain_region);
    EXPECT_EQ(index.files[0].size, 0x1'0000'0005u);
    EXPECT_EQ(index.files[2].offset, 0x2'0000'0003u);
    const Bytes out = serialise_index(index);
    EXPECT_EQ(out, Bytes(built.plain_region.begin(),
                         built.plain_region.begin() + built.layout.records_end));
}

// Through the file: the region sits at an odd position after a gap, so it only unscrambles with
// absolute positions; each entry's content is found at data_pos + offset under its own key.
TEST(IndexTest, ReadIndexFromFileAndFindContent) {
    TempDir temp;
    ArchiveRecipe recipe = two_dirs_three_files_cluttered();
    recipe.gap = text_bytes("7 bytes");
    const BuiltArchive built = build_archive(recipe);
    // The header's 32 bytes and the gap's 7 put the region at 39, and 39 % 4 is 3. Were the
    // position a multiple of 4, a cipher started at the wrong place could go unseen.
    ASSERT_EQ(built.dir_names_pos % 4, 3u);
    write_file(temp.path() / "archive", built.bytes);

    File file = File::open_existing(temp.path() / "archive");
    const ArchiveHeader header = read_header(file);
    const ArchiveIndex index = read_index(file, header);
    expect_index_matches(index, recipe, built);

    for (std::size_t i = 0; i < index.files.size(); ++i) {
        SCOPED_TRACE("file " + std::to_string(i));
        const FileEntry& entry = index.files[i];
        ASSERT_EQ(header.data_pos + entry.offset, built.files[i].content_pos);
        // Sized from the parsed entry, so the whole slot is read: 320 bytes for the second file,
        // not its 300 of content.
        Bytes stored(static_cast<std::size_t>(entry.size));
        file.read_at(header.data_pos + entry.offset, stored);
        Bytes expected = recipe.files[i].content;
        // What follows the content in a slot decrypts to zeros, so the expected bytes are padded
        // to match, by 20 for the second file. The recipe's filler does not reach the slots.
        expected.resize(stored.size(), 0);
        // Content is decrypted from position 0 for each entry, unlike the region, whose cipher
        // runs on absolute file positions.
        EXPECT_EQ(crypt_native(stored, entry.key, 0), expected);
    }
}

// The front part held unscrambled gives back any of its stretches as the file stores them: in the
// header, the gap, the region and across the edges between them.
TEST(IndexTest, FrontPartGivesBackItsBytesAsStored) {
    TempDir temp;
    ArchiveRecipe recipe = two_dirs_three_files_cluttered();
    recipe.gap = text_bytes("7 bytes");
    const BuiltArchive built = build_archive(recipe);
    write_file(temp.path() / "archive", built.bytes);
    File file = File::open_for_reading(temp.path() / "archive");
    const ArchiveFront front = ArchiveFront::read(file, read_header(file));

    const std::uint64_t region = built.dir_names_pos;
    // With the region at 39 these are 0, 31, 32, 38, 39 and 40, the bytes on either side of both
    // edges.
    for (const std::uint64_t position :
         {std::uint64_t{0}, header_size - 1, header_size, region - 1, region, region + 1}) {
        // Nine bytes from 31 cover the header's last byte, the whole 7-byte gap and the region's
        // first byte, so one stretch crosses both edges. The last size runs to the end of the
        // front part.
        for (const std::uint64_t size :
             {std::uint64_t{1}, std::uint64_t{9}, built.data_pos - position}) {
            SCOPED_TRACE(std::to_string(size) + " bytes at " + std::to_string(position));
            const auto stored = std::span(built.bytes).subspan(position, size);
            // The region is held unscrambled, so its share of a stretch has to be scrambled again
            // from the right absolute position, even when the stretch starts in the middle of it.
            EXPECT_EQ(front.stored(position, static_cast<std::size_t>(size)),
                      Bytes(stored.begin(), stored.end()));
        }
    }
}

// write_index rewrites the region up to the last file record and nothing else: the header, the
// gap, the tail and every content byte stay as stored.
TEST(IndexTest, WriteIndexLeavesTailAndDataUntouched) {
    TempDir temp;
    ArchiveRecipe recipe = two_dirs_three_files_cluttered();
    recipe.gap = text_bytes("gap");
    const BuiltArchive before = build_archive(recipe);
    const auto path = temp.path() / "archive";
    write_file(path, before.bytes);
    {
        // The inner block ends the File's life before the path is read back below.
        File file = File::open_existing(path);
        const std::vector<SizeChange> sizes = {{1, 0x1'0000'0000}};
        write_index(file, ArchiveFront::read(file, read_header(file)), sizes);
    }

    ArchiveRecipe changed = recipe;
    // The rewrite zeroes fill and reserved bytes, so the expected region is built without filler.
    // The new size is set as record_size, which changes the record but not the content stored.
    changed.filler = 0;
    changed.files[1].record_size = 0x1'0000'0000;
    const BuiltArchive expected = build_archive(changed);
    const std::size_t end = expected.layout.records_end;

    const Bytes after = read_file(path);
    // The comparisons below walk both files by the same offsets, so the lengths must agree first.
    ASSERT_EQ(after.size(), before.bytes.size());
    const std::size_t start = before.region_start;
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + start, before.bytes.begin()));
    // The end offset counts from the region's start, so it serves here as the length to decrypt.
    // The absolute start goes to the cipher as its position.
    const Bytes rewritten = crypt_native(std::span(after).subspan(start, end), mwk_key, start);
    EXPECT_EQ(rewritten, Bytes(expected.plain_region.begin(), expected.plain_region.begin() + end));
    EXPECT_TRUE(
        std::equal(after.begin() + start + end, after.end(), before.bytes.begin() + start + end));
}

// The records are placed by the block's stated size, so a block too small for its hashes can still
// be parsed, with records overlapping names. Writing it back would make the two overwrite each
// other, so the rebuild is refused.
TEST(IndexTest, UndersizedBlocksParseButDoNotRebuild) {
    struct Case {
        std::uint32_t dir_size;   // 2 directories need 24
        std::uint32_t file_size;  // 3 files need 28
        bool rebuilds;
    };
    // Two directories need 16 + 2 * 4 = 24 and three files need 16 + 3 * 4 = 28. Each limit is
    // tried exactly, one byte short, and with room for the head alone.
    const std::vector<Case> cases = {
        {24, 28, true}, {23, 28, false}, {16, 28, false}, {24, 27, false}, {24, 16, false},
    };
    TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE("block sizes " + std::to_string(c.dir_size) + ", " +
                     std::to_string(c.file_size));
        ArchiveRecipe recipe = two_dirs_three_files();
        recipe.dir_names_byte_size = c.dir_size;
        recipe.file_names_byte_size = c.file_size;
        const BuiltArchive built = build_archive(recipe);
        const ArchiveIndex index = parse_index(built.plain_region);
        EXPECT_EQ(index.files.size(), 3u);
        if (c.rebuilds) {
            EXPECT_NO_THROW(serialise_index(index));
            continue;
        }
        EXPECT_THROW(serialise_index(index), MalformedArchiveError);

        const auto path = temp.path() / "archive";
        write_file(path, built.bytes);
        {
            File file = File::open_existing(path);
            EXPECT_THROW(write_index(file, ArchiveFront::read(file, read_header(file)), {}),
                         MalformedArchiveError);
        }
        // The refusal must come before the first write, so the file still holds its old bytes,
        // even with no size changes requested.
        EXPECT_EQ(read_file(path), built.bytes);
    }
}

// A block must hold its head and one hash per name; and every directory name has its record.
TEST(IndexTest, BlockSizeCheckCountsEveryName) {
    struct Case {
        std::size_t names;
        std::uint32_t byte_size;
        bool fits;
    };
    for (const Case& c : {Case{0, 16, true}, Case{0, 15, false}, Case{3, 28, true},
                          Case{3, 27, false}, Case{3, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.names) + " names in " + std::to_string(c.byte_size));
        // The same sizes are tried on each block in turn, while the other block is empty and given
        // the 16 bytes its head needs. A failure can then come only from the block under test.
        ArchiveIndex dirs;
        dirs.dir_names_byte_size = c.byte_size;
        dirs.dir_names.assign(c.names, 7);
        // One record per name, so the mismatch check at the end of this test cannot be what throws
        // here.
        dirs.directories.resize(c.names);
        dirs.file_names_byte_size = 16;
        ArchiveIndex files;
        files.dir_names_byte_size = 16;
        files.file_names_byte_size = c.byte_size;
        files.files.resize(c.names);
        for (const ArchiveIndex& index : {dirs, files}) {
            if (c.fits) {
                EXPECT_NO_THROW(serialise_index(index));
            } else {
                EXPECT_THROW(serialise_index(index), MalformedArchiveError);
            }
        }
    }
    ArchiveIndex unmatched;
    // 16 + 2 * 4 = 24 is just enough for two names, so only the missing second record can cause
    // the failure.
    unmatched.dir_names_byte_size = 24;
    unmatched.dir_names = {1, 2};
    unmatched.directories.resize(1);
    unmatched.file_names_byte_size = 16;
    EXPECT_THROW(serialise_index(unmatched), MalformedArchiveError);
}

// Every cut short of the last file record fails, every cut after it (inside the tail) parses.
// The second archive ends with an empty block whose fill alone reaches the end.
TEST(IndexTest, TruncatedRegionFailsAtEveryLength) {
    ArchiveRecipe empty_last_block;
    empty_last_block.dirs = {{.name_hash = 1, .size = 2, .offset = 3}};
    // No files, so 16 bytes of head and 24 of fill. A cut inside the fill loses no name or record,
    // yet must still fail because the block claims 40 bytes.
    empty_last_block.file_names_byte_size = 40;
    empty_last_block.tail = text_bytes("tail");

    for (const ArchiveRecipe& recipe : {two_dirs_three_files_cluttered(), empty_last_block}) {
        const BuiltArchive built = build_archive(recipe);
        const std::span<const std::uint8_t> region(built.plain_region);
        for (std::size_t length = 0; length <= region.size(); ++length) {
            SCOPED_TRACE("length " + std::to_string(length) + " of " +
                         std::to_string(region.size()));
            // A cut exactly at records_end keeps the whole last record and parses, so the
            // comparison is strict.
            if (length < built.layout.records_end) {
                EXPECT_THROW(parse_index(region.first(length)), OutOfRangeError);
            } else {
                EXPECT_NO_THROW(parse_index(region.first(length)));
            }
        }
    }
}

TEST(IndexTest, HostileCountsFailFast) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> dir_amount;
        std::optional<std::uint32_t> file_amount;
    };
    // The last two pairs wrap in 32-bit arithmetic: 2^28 directory records of 16 bytes come to
    // 2^32, which wraps to 0, and 2^27 + 1 file records of 32 bytes wrap to 32. Both would then
    // seem to fit, so the sums need 64 bits.
    const std::vector<Case> cases = {
        {"directories 0xFFFFFFFF", 0xFFFFFFFF, {}},
        {"files 0xFFFFFFFF", {}, 0xFFFFFFFF},
        {"directories 2^28", 0x1000'0000, {}},
        {"files 2^27 + 1", {}, 0x0800'0001},
    };
    TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveRecipe recipe = two_dirs_three_files();
        // Overrides only the count stored in the block's head. The names and records remain those
        // of two directories and three files.
        recipe.dir_amount_field = c.dir_amount;
        recipe.file_amount_field = c.file_amount;
        const BuiltArchive built = build_archive(recipe);
        write_file(temp.path() / "archive", built.bytes);
        File file = File::open_existing(temp.path() / "archive");
        const ArchiveHeader header = read_header(file);

        // Both ways in are measured together, the region already in memory and the one read from a
        // file, so the limit holds for each.
        const std::size_t largest = largest_allocation_during([&] {
            EXPECT_THROW(parse_index(built.plain_region), OutOfRangeError);
            EXPECT_THROW(read_index(file, header), OutOfRangeError);
        });
        EXPECT_LT(largest, sane_allocation);
    }
}

TEST(IndexTest, HostilePositionsFailBeforeReadingTheRegion) {
    TempDir temp;
    const BuiltArchive built = build_archive(two_dirs_three_files());
    write_file(temp.path() / "archive", built.bytes);
    File file = File::open_existing(temp.path() / "archive");
    const ArchiveHeader stored = read_header(file);
    const std::uint64_t file_size = built.bytes.size();

    struct Case {
        const char* name;
        std::uint64_t data_pos;
        enum { parses, short_read, malformed } outcome;
    };
    // The front part runs from the file's start to data_pos, so data_pos may equal the file's size
    // but not pass it. Values beyond max_front_size, or not after the index, are refused as
    // malformed, whereas one within the limit but past the end is a short read.
    const std::vector<Case> cases = {
        {"data at the end of the file", file_size, Case::parses},
        {"data one past the end", file_size + 1, Case::short_read},
        {"data at the front part's limit", max_front_size, Case::short_read},
        {"data one past the limit", max_front_size + 1, Case::malformed},
        {"data at 2^64 - 1", ~std::uint64_t{0}, Case::malformed},
        {"data at the index", stored.dir_names_pos, Case::malformed},
        {"data before the index", stored.dir_names_pos - 1u, Case::malformed},
        {"data at 0", 0, Case::malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the header in memory is altered, and each case starts from the stored one, so the
        // file can be shared by all of them.
        ArchiveHeader header = stored;
        header.data_pos = c.data_pos;
        const std::size_t largest = largest_allocation_during([&] {
            switch (c.outcome) {
                case Case::parses:
                    EXPECT_EQ(read_index(file, header).files.size(), 3u);
                    break;
                case Case::short_read:
                    EXPECT_THROW(read_index(file, header), ShortReadError);
                    break;
                case Case::malformed:
                    EXPECT_THROW(read_index(file, header), MalformedArchiveError);
                    break;
            }
        });
        // Holds for the short reads too: a data_pos at the front part's limit must not lead to one
        // large buffer before the file turns out to be shorter.
        EXPECT_LT(largest, sane_allocation);
    }
}

TEST(IndexTest, IndexInsideTheHeaderIsMalformed) {
    TempDir temp;
    const BuiltArchive built = build_archive(two_dirs_three_files());
    write_file(temp.path() / "archive", built.bytes);
    File file = File::open_existing(temp.path() / "archive");
    ArchiveHeader header = read_header(file);
    // The header fills bytes 0 to 31, so 31 is the last position that overlaps it.
    for (const std::uint32_t position : {0u, 20u, 31u}) {
        SCOPED_TRACE(position);
        header.dir_names_pos = position;
        EXPECT_THROW(read_index(file, header), MalformedArchiveError);
    }
    // The recipe has no gap, so 32 is where the region really lies, and the first position allowed
    // also parses to the three files.
    header.dir_names_pos = 32;
    EXPECT_EQ(read_index(file, header).files.size(), 3u);
}

}  // namespace
}  // namespace qd5
