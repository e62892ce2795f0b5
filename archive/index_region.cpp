#include "archive/index_region.h"

#include <algorithm>
#include <string>

#include "archive/cursor.h"
#include "archive/errors.h"

namespace qd5 {

namespace {

constexpr std::size_t block_head_size = BlockHeadLayout::width;
constexpr std::size_t size_field_at = FileRecordLayout::offset_of<2>();  // offset, key, size

struct Block {
    std::size_t start = 0;
    std::uint32_t byte_size = 0;
    std::uint32_t amount = 0;
};

// The block whose head is at the cursor; leaves the cursor on its records, at start + byte
// size. A block claiming to reach past the region is caught even when no record follows, so a
// rebuild can never outgrow it.
Block locate_block(AccUnpack& cursor) {
    Block block{cursor.offset, 0, 0};
    std::tie(block.byte_size, block.amount) = cursor.unpack<BlockHeadLayout>();
    cursor.skip_list<u32>(block.amount);
    const std::size_t end = block.start + block.byte_size;
    if (end > cursor.data.size()) {
        throw OutOfRangeError("block at offset " + std::to_string(block.start) + " claims " +
                              std::to_string(block.byte_size) + " bytes, past the region's end at " +
                              std::to_string(cursor.data.size()));
    }
    cursor.offset = end;
    return block;
}

void check_block_size(const char* block, std::uint32_t byte_size, std::uint32_t amount) {
    if (byte_size < block_head_size + 4 * std::uint64_t{amount}) {
        throw MalformedArchiveError(std::string(block) + " block size " +
                                    std::to_string(byte_size) + " is below 16 + 4 x " +
                                    std::to_string(amount));
    }
}

// The region's bytes from `start` on, written only where a stretch of the region meets them.
class Window {
  public:
    Window(std::span<std::uint8_t> bytes, std::size_t start) : bytes_(bytes), start_(start) {}

    void zero(std::size_t at, std::size_t length) {
        const std::size_t from = std::max(at, start_);
        const std::size_t to = std::min(at + length, start_ + bytes_.size());
        if (from < to) {
            std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(from - start_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(to - start_), 0);
        }
    }

    void put_u64(std::size_t at, std::uint64_t value) {
        for (std::size_t i = 0; i < 8; ++i) {
            if (at + i >= start_ && at + i - start_ < bytes_.size()) {
                bytes_[at + i - start_] = static_cast<std::uint8_t>(value >> (8 * i));
            }
        }
    }

    // Zeroes the skipped items of the `amount` records of layout L from `first` on, visiting
    // only the records that meet the window.
    template <class L>
    void zero_reserved(std::size_t first, std::uint32_t amount) {
        const std::size_t end = start_ + bytes_.size();
        if (amount == 0 || end <= first) {
            return;
        }
        const std::size_t begin = start_ > first ? (start_ - first) / L::width : 0;
        const std::size_t stop = std::min<std::size_t>(amount, (end - first - 1) / L::width + 1);
        for (std::size_t record = begin; record < stop; ++record) {
            L::for_each_skip([&](std::size_t offset, std::size_t width) {
                zero(first + record * L::width + offset, width);
            });
        }
    }

    // A block's head reserved bytes and its fill after the hash list.
    void zero_block_padding(std::size_t start, std::uint32_t byte_size, std::uint32_t amount) {
        zero_reserved<BlockHeadLayout>(start, 1);
        const std::size_t fill = start + block_head_size + 4 * std::size_t{amount};
        if (start + byte_size > fill) {  // check_block_sizes holds, but a window is no place to wrap
            zero(fill, start + byte_size - fill);
        }
    }

  private:
    std::span<std::uint8_t> bytes_;
    std::size_t start_;
};

}  // namespace

IndexLayout locate_blocks(std::span<const std::uint8_t> region) {
    AccUnpack cursor(region);
    IndexLayout layout;
    const Block dirs = locate_block(cursor);
    layout.dir_names_byte_size = dirs.byte_size;
    layout.dir_amount = dirs.amount;
    layout.dir_records = cursor.offset;
    cursor.skip_list<DirRecordLayout>(dirs.amount);

    layout.file_names = cursor.offset;
    const Block files = locate_block(cursor);
    layout.file_names_byte_size = files.byte_size;
    layout.file_amount = files.amount;
    layout.file_records = cursor.offset;
    cursor.skip_list<FileRecordLayout>(files.amount);
    layout.end = cursor.offset;
    return layout;
}

void check_block_sizes(const IndexLayout& layout) {
    check_block_size("directory-names", layout.dir_names_byte_size, layout.dir_amount);
    check_block_size("file-names", layout.file_names_byte_size, layout.file_amount);
}

void rebuild_window(std::span<std::uint8_t> window, std::size_t start, const IndexLayout& layout,
                    std::span<const SizeChange> sizes) {
    if (start >= layout.end) {
        return;
    }
    Window rebuilt(window.first(std::min(window.size(), layout.end - start)), start);
    rebuilt.zero_block_padding(0, layout.dir_names_byte_size, layout.dir_amount);
    rebuilt.zero_reserved<DirRecordLayout>(layout.dir_records, layout.dir_amount);
    rebuilt.zero_block_padding(layout.file_names, layout.file_names_byte_size, layout.file_amount);
    rebuilt.zero_reserved<FileRecordLayout>(layout.file_records, layout.file_amount);
    for (const SizeChange& change : sizes) {
        rebuilt.put_u64(layout.file_records + change.record * FileRecordLayout::width + size_field_at,
                        change.size);
    }
}

IndexView::IndexView(std::span<const std::uint8_t> region)
    : region_(region), layout_(locate_blocks(region)) {}

FileEntry IndexView::file(std::size_t record) const {
    FileEntry entry;
    assign_fields(fields_of(entry),
                  FileRecordLayout::load(region_.data() + layout_.file_records +
                                         record * FileRecordLayout::width));
    entry.name_hash = name_hash(record);
    return entry;
}

std::uint32_t IndexView::name_hash(std::size_t record) const {
    return load_u32_le(region_.data() + layout_.file_names + block_head_size + 4 * record);
}

std::vector<std::optional<std::size_t>> IndexView::last_entries(
    std::span<const std::uint32_t> name_hashes) const {
    std::vector<std::optional<std::size_t>> found(name_hashes.size());
    std::size_t missing = name_hashes.size();
    for (std::size_t record = layout_.file_amount; record-- > 0 && missing > 0;) {
        const std::uint32_t hash = name_hash(record);
        if (std::find(name_hashes.begin(), name_hashes.end(), hash) == name_hashes.end()) {
            continue;  // nearly every record: one quick test
        }
        for (std::size_t i = 0; i < name_hashes.size(); ++i) {
            if (!found[i] && name_hashes[i] == hash) {
                found[i] = record;
                --missing;
            }
        }
    }
    return found;
}

}  // namespace qd5
