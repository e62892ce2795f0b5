#pragma once
// Synthetic archives for the tests and for qd5_archive make-demo. The builder lays every byte
// out itself, without the archive library's index or header writers or its scrambling stream, so
// what it produces is a second opinion on them.
// Everything it decided comes back with the bytes: positions, header values, plain region.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace qd5::synthetic {

struct DirRecipe {
    std::uint32_t name_hash = 0;  // in the directory-names block
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    // The record's own hash; name_hash when unset.
    std::optional<std::uint32_t> record_hash = std::nullopt;
};

struct FileRecipe {
    std::uint32_t name_hash = 0;
    std::uint32_t key = 0;
    Bytes content{};  // plain; stored scrambled with `key` from stream position 0
    // Capacity of the slot, at least content.size(); the rest of the slot is plain zeros.
    std::optional<std::uint64_t> slot_size = std::nullopt;
    std::uint32_t index = 0;
    std::uint32_t flags = 0;
    // Relative to data_pos; unset places the slot after every slot so far. Nothing is stored
    // for an empty slot, so an offset past the end stays past the end.
    std::optional<std::uint64_t> offset = std::nullopt;
    // What the record claims as size, whatever was laid out (e.g. above 2^32).
    std::optional<std::uint64_t> record_size = std::nullopt;
};

struct ArchiveRecipe {
    std::vector<DirRecipe> dirs{};
    std::vector<FileRecipe> files{};

    // Block byte sizes; unset means exactly 16 + 4 x count. Larger leaves fill; smaller makes
    // the records overlap the hashes (later writes win), as such a file would hold them.
    std::optional<std::uint32_t> dir_names_byte_size = std::nullopt;
    std::optional<std::uint32_t> file_names_byte_size = std::nullopt;
    // Counts written in the block heads instead of the real ones.
    std::optional<std::uint32_t> dir_amount_field = std::nullopt;
    std::optional<std::uint32_t> file_amount_field = std::nullopt;

    // Every fill and reserved byte of the index region.
    std::uint8_t filler = 0;
    // Plain bytes after the last file record, inside the region.
    Bytes tail{};
    // Stored bytes (not scrambled) between the header and the region.
    Bytes gap{};

    std::string signature = "bin.";  // four characters
    std::array<std::uint8_t, 4> header_reserved{};
    // Header fields written instead of the true ones: where the file-names block is, where the
    // data starts, and the copy (which follows the data_pos field when unset).
    std::optional<std::uint32_t> file_names_pos_field = std::nullopt;
    std::optional<std::uint64_t> data_pos_field = std::nullopt;
    std::optional<std::uint64_t> data_pos_copy_field = std::nullopt;
};

// Region-relative positions of the parts of the index.
struct RegionLayout {
    std::size_t dir_records = 0;   // first directory record
    std::size_t file_block = 0;    // file-names block head
    std::size_t file_records = 0;  // first file record; record i is 32 x i further
    std::size_t records_end = 0;   // just past the last file record
    std::size_t tail_start = 0;    // past everything above, even when parts overlap
};

struct BuiltFile {
    std::uint64_t offset = 0;       // as recorded
    std::uint64_t record_size = 0;  // as recorded
    std::uint64_t content_pos = 0;  // absolute: region_end + offset, whatever data_pos_field says
};

struct BuiltArchive {
    Bytes bytes;  // the archive as stored

    // Header fields as written.
    std::uint32_t dir_names_pos = 0;
    std::uint32_t file_names_pos = 0;
    std::uint64_t data_pos = 0;
    std::uint64_t data_pos_copy = 0;

    // The index region is [region_start, region_end) of `bytes`.
    std::uint64_t region_start = 0;
    std::uint64_t region_end = 0;
    Bytes plain_region;
    RegionLayout layout;

    std::vector<BuiltFile> files;
};

// Throws std::invalid_argument for a recipe it cannot lay out (slot smaller than content, bad
// signature length, positions beyond 32 bits).
BuiltArchive build_archive(const ArchiveRecipe& recipe);

// The keyed stream, byte by byte: `data` as stored from stream position `position` on.
Bytes reference_scramble(std::span<const std::uint8_t> data, std::uint32_t key,
                         std::uint64_t position);

}  // namespace qd5::synthetic
