#include "patch/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "tests/support/test_bytes.h"

namespace qd5 {
namespace {

// A bit at a time, from the polynomial: a second opinion that shares no code with crc32_of.
std::uint32_t bitwise_crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
    crc = ~crc;
    for (const std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

TEST(Crc32, KnownValue) {
    const std::string text = "123456789";
    EXPECT_EQ(crc32_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
              0xCBF43926u);
}

// Every length about the folded steps of 16 and 64 bytes, at every alignment, and continued from
// a CRC of earlier bytes: the folded part and zlib's ends must join.
TEST(Crc32, AgreesWithTheBitwiseCrcAtEveryLengthAndAlignment) {
    const Bytes bytes = test_support::pattern_bytes(4096 + 64, 11);
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t size = 0; size <= 300; ++size) {
            const auto data = std::span(bytes).subspan(offset, size);
            ASSERT_EQ(crc32_of(data, 0x1234'5678), bitwise_crc32(data, 0x1234'5678))
                << "size " << size << " at offset " << offset;
        }
    }
    const auto whole = std::span(bytes).first(4096 + 37);
    EXPECT_EQ(crc32_of(whole), bitwise_crc32(whole, 0));
    EXPECT_EQ(crc32_of(whole.subspan(1000), crc32_of(whole.first(1000))), crc32_of(whole));
}

}  // namespace
}  // namespace qd5
