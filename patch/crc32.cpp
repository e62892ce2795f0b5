#include "patch/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qd5 {

namespace {

std::uint32_t zlib_crc32(std::span<const std::uint8_t> data, std::uint32_t initial) {
    uLong crc = initial;
    // zlib takes at most 4 GiB minus one per call.
    constexpr std::size_t piece = 1u << 30;
    for (std::size_t at = 0; at < data.size(); at += piece) {
        const std::size_t length = std::min(piece, data.size() - at);
        crc = crc32(crc, data.data() + at, static_cast<uInt>(length));
    }
    return static_cast<std::uint32_t>(crc);
}

#if defined(__x86_64__)

#define QD5_FOLDING __attribute__((target("pclmul,sse4.1")))

QD5_FOLDING __m128i load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// `x` carried forward over the bytes that `constants` stand for, and `next` added.
QD5_FOLDING __m128i fold_into(__m128i x, __m128i constants, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00),
                                       _mm_clmulepi64_si128(x, constants, 0x11)),
                         next);
}

// Folding with carry-less multiplication, after Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ": the constants are powers of x modulo the reflected polynomial.
// `size` is at least 64 and a multiple of 16; `state` is the CRC register, not inverted.
QD5_FOLDING std::uint32_t fold(const std::uint8_t* data, std::size_t size, std::uint32_t state) {
    const __m128i by_four = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by_one = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i to_32 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low_32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = load(data + 16);
    __m128i x3 = load(data + 32);
    __m128i x4 = load(data + 48);
    std::size_t at = 64;
    for (; size - at >= 64; at += 64) {
        x1 = fold_into(x1, by_four, load(data + at));
        x2 = fold_into(x2, by_four, load(data + at + 16));
        x3 = fold_into(x3, by_four, load(data + at + 32));
        x4 = fold_into(x4, by_four, load(data + at + 48));
    }
    x1 = fold_into(x1, by_one, x2);
    x1 = fold_into(x1, by_one, x3);
    x1 = fold_into(x1, by_one, x4);
    for (; at < size; at += 16) {
        x1 = fold_into(x1, by_one, load(data + at));
    }

    // 128 bits to 64, to 32, then Barrett's reduction to the remainder.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(by_one, x1, 0x01));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                       _mm_clmulepi64_si128(_mm_and_si128(x1, low_32), to_32, 0x00));
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(x1, low_32), barrett, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low_32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, quotient), 1));
}

bool can_fold() {
    static const bool supported =
        __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

#endif

}  // namespace

std::uint32_t crc32_of(std::span<const std::uint8_t> data, std::uint32_t crc) {
#if defined(__x86_64__)
    constexpr std::size_t least_folded = 64;
    if (data.size() >= least_folded && can_fold()) {
        const std::size_t folded = data.size() & ~std::size_t{15};
        crc = ~fold(data.data(), folded, ~crc);
        data = data.subspan(folded);
    }
#endif
    return zlib_crc32(data, crc);
}

}  // namespace qd5
