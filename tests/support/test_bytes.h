#pragma once
// Bytes for the tests' files and archives. Free of GoogleTest.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bytes.h"

namespace qd5::test_support {

// Repeatable pseudo-random bytes, a different run for each seed.
Bytes pattern_bytes(std::size_t size, std::uint32_t seed);
Bytes text_bytes(std::string_view text);

}  // namespace qd5::test_support
