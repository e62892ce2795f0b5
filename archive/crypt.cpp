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

// Whole table periods in a fixed-length inner loop, so the compiler vectorises it.
void apply_mask(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::size_t size,
                const MaskTable& mask) {
    std::size_t done = 0;
    for (; size - done >= mask.size(); done += mask.size()) {
        for (std::size_t j = 0; j < mask.size(); ++j) {
            out[done + j] = in[done + j] ^ mask[j];
        }
    }
    for (std::size_t j = 0; done + j < size; ++j) {
        out[done + j] = in[done + j] ^ mask[j];
    }
}

}  // namespace

Bytes crypt_native(std::span<const std::uint8_t> data, std::uint32_t key, std::uint64_t offset) {
    Bytes out(data.size());
    apply_mask(data.data(), out.data(), data.size(), make_mask_table(key, offset));
    return out;
}

}  // namespace qd5
