/*
 * Checks crypt_native, which XORs data with a mask set by the key and the position in the stream.
 * Masks worked out by hand fix the rule, the builder's reference_scramble confirms it over many
 * lengths and offsets, and a stream cut in two must join into what one call gives. As XOR undoes
 * itself, the same call scrambles and unscrambles.
 */
#include "archive/crypt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "archive/header.h"
#include "archive_tool/archive_builder.h"
#include "tests/support/test_bytes.h"

namespace qd5 {
namespace {

using synthetic::reference_scramble;
using test_support::pattern_bytes;

// Masks worked out by hand for key 0x04030201 (key bytes 01 02 03 04).
TEST(CryptTest, MaskFollowsStreamPositionNotBufferIndex) {
    struct Case {
        std::uint64_t offset;
        Bytes mask;
    };
    // A mask byte is the key byte at position mod 4, XORed with the position's low byte. From
    // offset 5: 02^05, 03^06, 04^07, 01^08 give 07 05 03 09. Position 260 has low byte 4, so its
    // mask starts with 01^04 = 05.
    const std::vector<Case> cases = {
        {0, {0x01, 0x03, 0x01, 0x07, 0x05}},
        {5, {0x07, 0x05, 0x03, 0x09}},
        {260, {0x05, 0x07, 0x05, 0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        // Zero bytes come out as the mask itself.
        EXPECT_EQ(crypt_native(Bytes(c.mask.size(), 0), 0x04030201, c.offset), c.mask);
    }
}

TEST(CryptTest, StoredSignatureOfTheHeader) {
    EXPECT_EQ(crypt_native(Bytes{'b', 'i', 'n', '.'}, mwk_key, 0), (Bytes{0xF3, 0x4C, 0xEF, 0x09}));
}

// The tests' archives are scrambled by the builder's reference: the two must agree. Lengths around
// the 256-byte mask period and offsets that are not multiples of 4 or of 256.
TEST(CryptTest, MatchesPositionByPositionMaskAndUndoesItself) {
    const std::vector<std::size_t> lengths = {0, 1, 3, 255, 256, 257, 511, 512, 1000};
    const std::vector<std::uint64_t> offsets = {0, 5, 255, 260, (std::uint64_t{1} << 32) + 7};
    for (const std::size_t length : lengths) {
        for (const std::uint64_t offset : offsets) {
            SCOPED_TRACE("length " + std::to_string(length) + ", offset " + std::to_string(offset));
            const Bytes plain = pattern_bytes(length, static_cast<std::uint32_t>(length));
            const Bytes stored = crypt_native(plain, mwk_key, offset);
            EXPECT_EQ(stored, reference_scramble(plain, mwk_key, offset));
            EXPECT_EQ(crypt_native(stored, mwk_key, offset), plain);
        }
    }
}

TEST(CryptTest, SplitCallsEqualOneCall) {
    const Bytes plain = pattern_bytes(1000, 7);
    const std::uint64_t start = 5;
    const Bytes whole = crypt_native(plain, 0xDEADBEEF, start);
    for (const std::size_t split :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{255}, std::size_t{256},
          std::size_t{701}, std::size_t{1000}}) {
        SCOPED_TRACE("split at " + std::to_string(split));
        const std::span<const std::uint8_t> all(plain);
        Bytes joined = crypt_native(all.first(split), 0xDEADBEEF, start);
        // The rest must be given its own stream position: with start alone, split 1 would mask it
        // one position behind. Splits 0 and 1000 leave one piece empty.
        const Bytes rest = crypt_native(all.subspan(split), 0xDEADBEEF, start + split);
        joined.insert(joined.end(), rest.begin(), rest.end());
        EXPECT_EQ(joined, whole);
    }
}

}  // namespace
}  // namespace qd5
