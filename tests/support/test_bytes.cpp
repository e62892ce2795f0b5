#include "tests/support/test_bytes.h"

namespace qd5::test_support {

Bytes pattern_bytes(std::size_t size, std::uint32_t seed) {
    // xorshift32; the seed is spread so that neighbouring seeds give unrelated bytes.
    std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    if (state == 0) {
        state = 1;
    }
    Bytes out(size);
    for (std::uint8_t& byte : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace qd5::test_support
