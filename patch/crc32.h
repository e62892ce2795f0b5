#pragma once
// zlib's CRC-32, which the slot backup records: with the processor's carry-less multiply where it
// has one (folding 64 bytes a step, at memory speed), zlib's own code elsewhere and for the ends.

#include <cstdint>
#include <span>

namespace qd5 {

// Over any length; `crc` of the bytes before continues it.
std::uint32_t crc32_of(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

}  // namespace qd5
