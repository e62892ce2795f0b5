/*
 * Computes SHA-256 digests of byte spans, whole or piece by piece. update gathers input into a
 * 64-byte block and passes each full one to compress, which folds it into the eight state words.
 * finish sends its padding through update as well, so it changes the state it then reads out and
 * can be called only once per message.
 */
#include "base/sha256.h"

#include <algorithm>
#include <bit>

namespace qd5 {

namespace {

// compress adds one per round by index, so their order matters as much as their values.
constexpr std::array<std::uint32_t, 64> round_constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Bytes 01 02 03 04 give 0x01020304 on any machine, whatever its byte order or the pointer's
// alignment.
std::uint32_t load_u32_be(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

}  // namespace

// Reads exactly 64 bytes from `block`; resetting block_used_ is left to update.
void Sha256::compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        w[i] = load_u32_be(block + 4 * i);
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 =
            std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // These are copies: state_ must keep its old values for the addition at the end.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + round_constants[i] + w[i];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // From h down to a, so that each takes its neighbour's value before that is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> added = {a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < 8; ++i) {
        state_[i] += added[i];
    }
}

void Sha256::update(std::span<const std::uint8_t> data) {
    length_ += data.size();
    while (!data.empty()) {
        // At least 1, as the block is never full here. With 60 bytes held, 70 more go in as 4, 64
        // and 2.
        const std::size_t taken = std::min(data.size(), block_.size() - block_used_);
        std::copy_n(data.begin(), taken, block_.begin() + static_cast<std::ptrdiff_t>(block_used_));
        block_used_ += taken;
        data = data.subspan(taken);
        if (block_used_ == block_.size()) {
            compress(block_.data());
            block_used_ = 0;
        }
    }
}

Sha256Digest Sha256::finish() {
    // Taken before the padding goes through update, which adds to length_.
    const std::uint64_t bit_length = length_ * 8;
    // A one bit, zeros up to 8 bytes short of a block's end, then the length in bits.
    std::array<std::uint8_t, 72> padding{};
    padding[0] = 0x80;
    // With 3 bytes held, 53 of padding and 8 of length fill the block; with 60 held, 60 and 8 fill
    // a second one. The most is 72, at 56 held.
    const std::size_t zeros_end = block_used_ < 56 ? 56 : 120;
    const std::size_t padded = zeros_end - block_used_;
    for (std::size_t i = 0; i < 8; ++i) {
        padding[padded + i] = static_cast<std::uint8_t>(bit_length >> (56 - 8 * i));
    }
    update(std::span(padding).first(padded + 8));
    Sha256Digest digest{};
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
        }
    }
    return digest;
}

Sha256Digest sha256_of(std::span<const std::uint8_t> data) {
    Sha256 sha;
    sha.update(data);
    return sha.finish();
}

std::string hex_of(const Sha256Digest& digest) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        // High half first: 0xA5 becomes "a5".
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace qd5
