#pragma once
// The unscrambled index region used where it lies: where its blocks are, its file records read
// on demand, and its rebuild done over the same bytes. An installation needs four records of
// the region, so nothing here copies or decodes the others.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// A block head's 16 bytes, unscrambled, at an offset in the region.
using BlockHeadBytes = std::array<std::uint8_t, BlockHeadLayout::width>;
using ReadBlockHead = std::function<BlockHeadBytes(std::size_t offset)>;

// Where the blocks of a region of `region_size` bytes lie, from its two block heads alone.
// Throws OutOfRangeError where a block, a hash list or the records reach past the region, as
// parse_index does.
IndexLayout locate_blocks(std::size_t region_size, const ReadBlockHead& head_at);
IndexLayout locate_blocks(std::span<const std::uint8_t> region);
// Throws MalformedArchiveError when a block's byte size cannot hold its hash list.
void check_block_sizes(const IndexLayout& layout);

// A record whose size an installation changes.
struct SizeChange {
    std::size_t record = 0;
    std::uint64_t size = 0;
};

// Where the size field of file record `record` lies in the region: u64, little-endian.
std::size_t size_field_offset(const IndexLayout& layout, std::size_t record);

// Turns `window`, the region's bytes from offset `start` on, into what a rebuild writes there:
// reserved and fill bytes zero, the changed sizes set. Bytes at or past layout.end stay as they
// are. The layout must pass check_block_sizes.
void rebuild_window(std::span<std::uint8_t> window, std::size_t start, const IndexLayout& layout,
                    std::span<const SizeChange> sizes);
// Whether rebuild_window would change any byte of `window`, read only.
bool rebuild_changes(std::span<const std::uint8_t> window, std::size_t start,
                     const IndexLayout& layout, std::span<const SizeChange> sizes);

// A record that bears one of the hashes looked for, and what it says.
struct FoundEntry {
    std::size_t record = 0;
    FileEntry entry;
};

// find_last_records over `hash_list`, the unscrambled hashes of records first_record on.
void find_last_records(std::span<const std::uint8_t> hash_list, std::size_t first_record,
                       std::span<SoughtRecord> sought);

// The file record stored at `record` (FileRecordLayout::width bytes, unscrambled).
FileEntry decode_file_record(const std::uint8_t* record, std::uint32_t name_hash);

class IndexView {
  public:
    // Locates the blocks (locate_blocks' errors); the view reads `region` as long as it lives.
    explicit IndexView(std::span<const std::uint8_t> region);

    const IndexLayout& layout() const { return layout_; }
    FileEntry file(std::size_t record) const;
    // For each hash, the last record that bears it; nullopt where none does.
    std::vector<std::optional<FoundEntry>> find(std::span<const std::uint32_t> name_hashes) const;

  private:
    std::span<const std::uint8_t> region_;
    IndexLayout layout_;
};

}  // namespace qd5
