#include "archive/crypt.h"

#include <array>
#include <cstddef>

namespace qd5 {

namespace {

using MaskTable = std::array<std::uint8_t, 256>;

// Entry i is the mask of stream position offset + i. Since 256 is a multiple of 4, entry
// (i mod 256) is also the mask of every later position offset + i + 256k.
MaskTable make_mask_table(std::uint32_t key, std::uint64_t offset) {
    MaskTable mask{};
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const std::uint64_t position = offset + i;
        const auto key_byte = static_cast<std::uint8_t>(key >> (8 * (position % 4)));
        mask[i] = static_cast<std::uint8_t>(position) ^ key_byte;
    }
    return mask;
}

}  // namespace

// Whole table periods in a fixed-length inner loop, so the compiler vectorises it.
void crypt_in_place(std::span<std::uint8_t> data, std::uint32_t key, std::uint64_t offset) {
    const MaskTable mask = make_mask_table(key, offset);
    std::uint8_t* const bytes = data.data();
    const std::size_t size = data.size();
    std::size_t done = 0;
    for (; size - done >= mask.size(); done += mask.size()) {
        for (std::size_t j = 0; j < mask.size(); ++j) {
            bytes[done + j] ^= mask[j];
        }
    }
    for (std::size_t j = 0; done + j < size; ++j) {
        bytes[done + j] ^= mask[j];
    }
}

// Copied rather than zero-filled, so the output is written once before the mask.
Bytes crypt_native(std::span<const std::uint8_t> data, std::uint32_t key, std::uint64_t offset) {
    Bytes out(data.begin(), data.end());
    crypt_in_place(out, key, offset);
    return out;
}

}  // namespace qd5
