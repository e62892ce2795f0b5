#pragma once
// SHA-256 (FIPS 180-4), for recognising a release's payload bodies by their digests.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qd5 {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
  public:
    void update(std::span<const std::uint8_t> data);
    // The digest of everything given to update; the object is spent afterwards.
    Sha256Digest finish();

  private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block_{};
    std::size_t block_used_ = 0;
    std::uint64_t length_ = 0;  // in bytes
};

Sha256Digest sha256_of(std::span<const std::uint8_t> data);

// The digest as 64 lower-case hexadecimal digits.
std::string hex_of(const Sha256Digest& digest);

}  // namespace qd5
