#pragma once
// The keyed stream that scrambles the header, the index region and every entry's content.
// Applying it twice with the same key and start position gives the input back.

#include <cstdint>
#include <span>

#include "base/bytes.h"

namespace qd5 {

// Scrambles `data` as if its first byte sat at stream position `offset`. Split calls with
// consecutive offsets give the same bytes as one call.
Bytes crypt_native(std::span<const std::uint8_t> data, std::uint32_t key, std::uint64_t offset = 0);
// The same, over the caller's bytes: no buffer of its own.
void crypt_in_place(std::span<std::uint8_t> data, std::uint32_t key, std::uint64_t offset = 0);

}  // namespace qd5
