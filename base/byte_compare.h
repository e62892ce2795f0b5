#pragma once
// Comparing byte spans with memcmp, at memory speed; the generic algorithms go byte by byte.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qd5 {

inline bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The first offset at which `a` and `b`, of one size, differ; their size where they do not.
inline std::size_t first_difference(std::span<const std::uint8_t> a,
                                    std::span<const std::uint8_t> b) {
    constexpr std::size_t block = 512;
    std::size_t at = 0;
    while (a.size() - at >= block && std::memcmp(a.data() + at, b.data() + at, block) == 0) {
        at += block;
    }
    while (at < a.size() && a[at] == b[at]) {
        ++at;
    }
    return at;
}

}  // namespace qd5
