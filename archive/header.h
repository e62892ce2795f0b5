#pragma once
// The archive's first 32 bytes: signature and the positions of the index and data regions.

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "os/file.h"

namespace qd5 {

// Scrambles the header and the index region.
inline constexpr std::uint32_t mwk_key = 612574353;

inline constexpr std::uint64_t header_size = 32;

struct ArchiveHeader {
    std::uint32_t dir_names_pos = 0;
    std::uint32_t file_names_pos = 0;  // carried through, never used to find anything
    std::uint64_t data_pos = 0;
    std::uint64_t data_pos_copy = 0;  // read, never trusted; written back as data_pos
};

// Whether `stored` (an archive's first bytes) begins with the scrambled signature; fewer than
// 4 bytes simply fail.
bool has_signature(std::span<const std::uint8_t> stored);
// The fields from an archive's first bytes as stored; throws ShortReadError below 28 bytes.
// The signature is not checked.
ArchiveHeader parse_header(std::span<const std::uint8_t> stored);
// The 32 bytes write_header puts at position 0, scrambled.
Bytes stored_header(const ArchiveHeader& header);

// Whether the first 4 bytes unscramble to "bin."; a file shorter than that simply fails.
bool check_signature(File& archive);
// Bytes 4 to 31; throws ShortReadError when fewer than 24 of them exist.
ArchiveHeader read_header(File& archive);
// All 32 bytes at position 0, with data_pos in both data-start fields and the reserved bytes zero.
void write_header(File& archive, const ArchiveHeader& header);

}  // namespace qd5
