#include "archive/index_region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/index.h"
#include "archive_tool/archive_builder.h"
#include "tests/support/test_bytes.h"

namespace qd5 {
namespace {

using synthetic::ArchiveRecipe;
using synthetic::build_archive;
using synthetic::BuiltArchive;
using test_support::text_bytes;

// Spare room in both blocks, every fill and reserved byte set, a tail; hash 0xAA on records 0
// and 3, and 0xBB on record 1.
ArchiveRecipe cluttered_with_repeats() {
    ArchiveRecipe recipe;
    recipe.dirs = {{.name_hash = 0xD1, .size = 1, .offset = 2}, {.name_hash = 0xD2}};
    recipe.files = {
        {.name_hash = 0xAA, .key = 1, .content = text_bytes("first"), .index = 1, .flags = 2},
        {.name_hash = 0xBB, .key = 2, .content = text_bytes("second"), .index = 3},
        {.name_hash = 0xCC, .key = 3, .content = text_bytes("third")},
        {.name_hash = 0xAA, .key = 4, .content = text_bytes("fourth, the one read")},
    };
    recipe.dir_names_byte_size = 16 + 4 * 2 + 8;
    recipe.file_names_byte_size = 16 + 4 * 4 + 13;
    recipe.filler = 0x5A;
    recipe.tail = text_bytes("tail bytes nobody parses");
    return recipe;
}

// The rebuild over the region's own bytes is what serialise_index makes of the parsed index,
// however the region is cut into windows, and leaves the tail alone; rebuild_changes tells of
// each window whether the rebuild changes it, before and after.
TEST(IndexRegionTest, RebuildInWindowsWritesWhatSerialiseWrites) {
    const BuiltArchive built = build_archive(cluttered_with_repeats());
    const Bytes& region = built.plain_region;
    const IndexLayout layout = locate_blocks(region);
    ASSERT_EQ(layout.end, built.layout.records_end);

    ArchiveIndex index = parse_index(region);
    index.files[1].size = 0x1'0000'0002;
    index.files[3].size = 5;
    Bytes expected = serialise_index(index);
    expected.insert(expected.end(), region.begin() + static_cast<std::ptrdiff_t>(layout.end),
                    region.end());
    const std::vector<SizeChange> sizes = {{1, 0x1'0000'0002}, {3, 5}};

    for (const std::size_t window :
         {std::size_t{1}, std::size_t{7}, std::size_t{32}, std::size_t{100}, region.size()}) {
        SCOPED_TRACE("windows of " + std::to_string(window) + " bytes");
        Bytes bytes = region;
        std::size_t changed = 0;
        for (std::size_t start = 0; start < bytes.size(); start += window) {
            const auto part =
                std::span(bytes).subspan(start, std::min(window, bytes.size() - start));
            const Bytes before(part.begin(), part.end());
            const bool changes = rebuild_changes(part, start, layout, sizes);
            rebuild_window(part, start, layout, sizes);
            EXPECT_EQ(changes, !std::ranges::equal(part, before)) << "at " << start;
            EXPECT_FALSE(rebuild_changes(part, start, layout, sizes)) << "at " << start;
            changed += changes;
        }
        EXPECT_EQ(bytes, expected);
        EXPECT_GT(changed, 0u);
    }
}

TEST(IndexRegionTest, FindGivesTheLastRecordOfEachHash) {
    const BuiltArchive built = build_archive(cluttered_with_repeats());
    const IndexView view(built.plain_region);
    // 0xAA + 4096 shares 0xAA's quick-test bit but is no record's hash.
    const std::vector<std::uint32_t> hashes = {0xAA, 0xEE, 0xBB, 0xAA + 4096};
    const std::vector<std::optional<FoundEntry>> found = view.find(hashes);

    ASSERT_EQ(found.size(), 4u);
    ASSERT_TRUE(found[0] && found[2]);
    EXPECT_FALSE(found[1]);
    EXPECT_FALSE(found[3]);
    EXPECT_EQ(found[0]->record, 3u);
    EXPECT_EQ(found[0]->entry, parse_index(built.plain_region).files[3]);
    EXPECT_EQ(found[2]->record, 1u);
    EXPECT_EQ(found[2]->entry.index, 3u);

    // Piece by piece from the end, as a list too long to hold is read: the same records.
    const IndexLayout& layout = view.layout();
    const auto list = std::span(built.plain_region).subspan(layout.file_names + 16, 4 * 4);
    std::vector<SoughtRecord> sought = records_sought(hashes);
    find_last_records(list.subspan(12), 3, sought);
    find_last_records(list.subspan(4, 8), 1, sought);
    find_last_records(list.first(4), 0, sought);
    EXPECT_EQ(sought,
              (std::vector<SoughtRecord>{
                  {0xAA, 3}, {0xEE, std::nullopt}, {0xBB, 1}, {0xAA + 4096, std::nullopt}}));
}

}  // namespace
}  // namespace qd5
