#pragma once
// The unscrambled index region used where it lies: where its blocks are, its file records read
// on demand, and its rebuild done over the same bytes. An installation needs four records of
// the region, so nothing here copies or decodes the others.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/index.h"

namespace qd5 {

// Offsets in the region. Records follow each block at the block's start + byte size.
struct IndexLayout {
    std::uint32_t dir_names_byte_size = 0;
    std::uint32_t dir_amount = 0;
    std::uint32_t file_names_byte_size = 0;
    std::uint32_t file_amount = 0;
    std::size_t dir_records = 0;
    std::size_t file_names = 0;
    std::size_t file_records = 0;
    std::size_t end = 0;  // after the last file record: where a rebuild stops
};

// Throws OutOfRangeError where a block, a hash list or the records reach past the region, as
// parse_index does.
IndexLayout locate_blocks(std::span<const std::uint8_t> region);
// Throws MalformedArchiveError when a block's byte size cannot hold its hash list.
void check_block_sizes(const IndexLayout& layout);

// A record whose size an installation changes.
struct SizeChange {
    std::size_t record = 0;
    std::uint64_t size = 0;
};

// Turns `window`, the region's bytes from offset `start` on, into what a rebuild writes there:
// reserved and fill bytes zero, the changed sizes set. Bytes at or past layout.end stay as they
// are. The layout must pass check_block_sizes.
void rebuild_window(std::span<std::uint8_t> window, std::size_t start, const IndexLayout& layout,
                    std::span<const SizeChange> sizes);

class IndexView {
  public:
    // Locates the blocks (locate_blocks' errors); the view reads `region` as long as it lives.
    explicit IndexView(std::span<const std::uint8_t> region);

    const IndexLayout& layout() const { return layout_; }
    std::uint32_t file_amount() const { return layout_.file_amount; }
    FileEntry file(std::size_t record) const;
    // For each hash, the record number of the last entry that bears it (the one the game
    // reads), found in one pass from the end; nullopt where none does.
    std::vector<std::optional<std::size_t>> last_entries(
        std::span<const std::uint32_t> name_hashes) const;

  private:
    std::uint32_t name_hash(std::size_t record) const;

    std::span<const std::uint8_t> region_;
    IndexLayout layout_;
};

}  // namespace qd5
