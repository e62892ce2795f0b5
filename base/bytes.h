/*
 * Integers are assembled and split by shifting single bytes, so neither the pointer's alignment
 * nor the host's order matters. The 64-bit forms are two 32-bit halves, low half first. Appends
 * grow the buffer at its end; loads check no bounds.
 */
#pragma once
// Byte buffers and fixed-width little-endian codecs: the archive's byte order, whatever the host's.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qd5 {

using Bytes = std::vector<std::uint8_t>;

// The caller guarantees four readable bytes at p: 78 56 34 12 loads as 0x12345678.
inline std::uint32_t load_u32_le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

inline std::uint64_t load_u64_le(const std::uint8_t* p) {
    return std::uint64_t{load_u32_le(p)} | std::uint64_t{load_u32_le(p + 4)} << 32;
}

inline void append_u32_le(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void append_u64_le(Bytes& out, std::uint64_t value) {
    append_u32_le(out, static_cast<std::uint32_t>(value));
    append_u32_le(out, static_cast<std::uint32_t>(value >> 32));
}

inline void append_zeros(Bytes& out, std::size_t count) {
    out.insert(out.end(), count, 0);
}

}  // namespace qd5
