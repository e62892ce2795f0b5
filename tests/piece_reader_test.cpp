/*
 * Runs one reader per table row over a patterned file, collects the position and size of every
 * piece it hands out, and compares that list with the row. The bytes of each piece are checked
 * against the same pattern in memory. All rows read through one open file, so a reader's result
 * may not depend on what an earlier one has read.
 */
#include "os/piece_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

using test_support::pattern_bytes;
using test_support::TempDir;
using test_support::write_file;

struct Piece {
    std::uint64_t position;
    std::uint64_t size;

    friend bool operator==(const Piece&, const Piece&) = default;
};

constexpr std::uint64_t full = read_piece_size;

// Stretches around one and two whole pieces, away from the file's start, each in both orders:
// the pieces a reader gets and the bytes in them.
TEST(PieceReader, ReadsTheStretchInWholePiecesButOneInEitherOrder) {
    struct Case {
        std::uint64_t position;
        std::uint64_t length;
        PieceOrder order;
        std::vector<Piece> pieces;
    };
    // From the end, the short piece comes last and lies at the stretch's start: 7 with full + 1
    // bytes ends at 8 + full, so the whole piece starts at 8 and byte 7 is left over. A length of
    // 0 gives no piece.
    const std::vector<Case> cases = {
        {7, 0, PieceOrder::from_start, {}},
        {7, 0, PieceOrder::from_end, {}},
        {7, 1, PieceOrder::from_start, {{7, 1}}},
        {7, full, PieceOrder::from_start, {{7, full}}},
        {7, full, PieceOrder::from_end, {{7, full}}},
        {7, full + 1, PieceOrder::from_start, {{7, full}, {7 + full, 1}}},
        {7, full + 1, PieceOrder::from_end, {{8, full}, {7, 1}}},
        {0, 2 * full + 12, PieceOrder::from_start, {{0, full}, {full, full}, {2 * full, 12}}},
        {0, 2 * full + 12, PieceOrder::from_end, {{full + 12, full}, {12, full}, {0, 12}}},
    };
    const TempDir dir;
    // The longest stretch ends at 2 * full + 12, so 8 more bytes follow it: a reader that runs
    // past its stretch finds data there, not the end of the file.
    const Bytes content = pattern_bytes(static_cast<std::size_t>(2 * full + 20), 5);
    write_file(dir.path() / "stretch", content);
    File file = File::open_for_reading(dir.path() / "stretch");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.length << " bytes at " << c.position
                     << (c.order == PieceOrder::from_end ? ", from the end" : ""));
        PieceReader reader(file, c.position, c.length, c.order);
        std::vector<Piece> pieces;
        while (reader.next()) {
            pieces.push_back({reader.position(), reader.piece().size()});
            // The position counts from the start of the file, not of the stretch, so it indexes
            // the content directly.
            EXPECT_TRUE(
                std::equal(reader.piece().begin(), reader.piece().end(),
                           content.begin() + static_cast<std::ptrdiff_t>(reader.position())));
        }
        EXPECT_EQ(pieces, c.pieces);
        // The loop ended on a first false; an exhausted reader has to go on answering false.
        EXPECT_FALSE(reader.next());
    }
}

}  // namespace
}  // namespace qd5
