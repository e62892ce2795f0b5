/*
 * Checks the bounds tests for a stretch of a file and for an archive slot, whose offset counts
 * from the header's data_pos. Both run tables of edge cases, including sums that wrap in 64 bits.
 */
#include "archive/slot_bounds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qd5 {
namespace {

constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();

struct StretchCase {
    std::uint64_t position;
    std::uint64_t length;
    std::uint64_t size;
    bool inside;
};

// The edges, and stretches whose end wraps past 2^64 to a small number: a test of the sum
// `position + length <= size` takes those for inside.
TEST(LiesInside, HoldsUpToTheEndAndNeverForAWrappedEnd) {
    // An empty stretch may start at the end (10 of 10) but not past it (11 of 10). For {max, 2,
    // 10} the sum wraps to 1, which would pass as at most 10.
    const StretchCase cases[] = {
        {0, 0, 0, true},     {0, 10, 10, true},       {10, 0, 10, true},
        {9, 1, 10, true},    {9, 2, 10, false},       {11, 0, 10, false},
        {max, 2, 10, false}, {2, max, 10, false},     {max, 1, max, false},
        {max, 0, max, true}, {1, max - 1, max, true}, {max - 1, 2, max, false},
    };
    for (const StretchCase& c : cases) {
        EXPECT_EQ(lies_inside(c.position, c.length, c.size), c.inside)
            << c.length << " bytes at " << c.position << " in " << c.size;
    }
}

struct SlotCase {
    std::uint64_t data_pos;
    std::uint64_t offset;
    std::uint64_t length;
    std::uint64_t file_size;
    bool inside;
};

TEST(SlotLiesInside, CountsFromTheDataRegionAndNeverWraps) {
    // Here the start can wrap too: 100 + (max - 99) is 0, and 100 + max + 1 is 100, both below
    // 150.
    const SlotCase cases[] = {
        {100, 0, 50, 150, true},        {100, 50, 0, 150, true},    {100, 49, 1, 150, true},
        {100, 49, 2, 150, false},       {100, 51, 0, 150, false},   {200, 0, 0, 150, false},
        {100, max - 99, 0, 150, false}, {100, 10, max, 150, false}, {100, max, 1, 150, false},
    };
    for (const SlotCase& c : cases) {
        ArchiveHeader header;
        header.data_pos = c.data_pos;
        EXPECT_EQ(slot_lies_inside(header, c.offset, c.length, c.file_size), c.inside)
            << c.length << " bytes at data offset " << c.offset << " after " << c.data_pos << " in "
            << c.file_size;
    }
}

}  // namespace
}  // namespace qd5
