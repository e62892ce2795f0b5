#include "archive/index_region.h"

#include <algorithm>
#include <string>

#include "archive/cursor.h"
#include "base/errors.h"

namespace qd5 {

namespace {

constexpr std::size_t block_head_size = BlockHeadLayout::width;
constexpr std::size_t size_field_at = FileRecordLayout::offset_of<2>();  // offset, key, size

struct Block {
    std::uint32_t byte_size = 0;
    std::uint32_t amount = 0;
    std::size_t records = 0;  // start + byte size
};

// The block whose head is at `start`. A block claiming to reach past the region is caught even
// when no record follows, so a rebuild can never outgrow it.
Block locate_block(std::size_t start, std::size_t region_size, const ReadBlockHead& head_at) {
    // The head must be known to fit before head_at is called, since the reader gets the offset
    // without a check of its own.
    require_inside(start, block_head_size, 1, region_size);
    const BlockHeadBytes head = head_at(start);
    Block block;
    std::tie(block.byte_size, block.amount) = BlockHeadLayout::load(head.data());
    require_inside(start + block_head_size, 4, block.amount, region_size);
    // The claimed size, not the end of the hash list, decides where the records start. With start
    // 0, byte size 32 and 3 hashes, the list ends at 28 and the records begin at 32, leaving 4
    // bytes of fill.
    block.records = start + block.byte_size;
    if (block.records > region_size) {
        throw OutOfRangeError("block at offset " + std::to_string(start) + " claims " +
                              std::to_string(block.byte_size) +
                              " bytes, past the region's end at " + std::to_string(region_size));
    }
    return block;
}

void check_block_size(const char* block, std::uint32_t byte_size, std::uint32_t amount) {
    // Widening the amount to 64 bits keeps the product from wrapping: in 32 bits an amount of 2^30
    // would give 4 x 2^30 = 0, and a byte size of 16 would pass.
    if (byte_size < block_head_size + 4 * std::uint64_t{amount}) {
        throw MalformedArchiveError(std::string(block) + " block size " +
                                    std::to_string(byte_size) + " is below 16 + 4 x " +
                                    std::to_string(amount));
    }
}

// What a rebuild does to the window's bytes: writes them.
class WriteBytes {
  public:
    explicit WriteBytes(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    void zero(std::size_t at, std::size_t length) { std::fill_n(bytes_.data() + at, length, 0); }
    void put(std::size_t at, std::uint8_t value) { bytes_[at] = value; }

  private:
    std::span<std::uint8_t> bytes_;
};

// Or only sees whether it would change any of them.
class SeeChanges {
  public:
    explicit SeeChanges(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    void zero(std::size_t at, std::size_t length) {
        changes_ = changes_ || std::any_of(bytes_.data() + at, bytes_.data() + at + length,
                                           [](std::uint8_t byte) { return byte != 0; });
    }
    void put(std::size_t at, std::uint8_t value) { changes_ = changes_ || bytes_[at] != value; }
    bool changes() const { return changes_; }

  private:
    std::span<const std::uint8_t> bytes_;
    bool changes_ = false;
};

// The region's bytes from `start` on, met by a rebuild only where a stretch of the region meets
// them.
template <class Edit>
class Window {
  public:
    Window(Edit& edit, std::size_t start) : edit_(edit), start_(start) {}

    void zero(std::size_t at, std::size_t length) {
        const std::size_t from = std::max(at, start_);
        const std::size_t to = std::min(at + length, start_ + edit_.size());
        if (from < to) {
            edit_.zero(from - start_, to - from);
        }
    }

    void put_u64(std::size_t at, std::uint64_t value) {
        for (std::size_t i = 0; i < 8; ++i) {
            if (at + i >= start_ && at + i - start_ < edit_.size()) {
                edit_.put(at + i - start_, static_cast<std::uint8_t>(value >> (8 * i)));
            }
        }
    }

    // Zeroes the skipped items of the `amount` records of layout L from `first` on, visiting
    // only the records that meet the window.
    template <class L>
    void zero_reserved(std::size_t first, std::uint32_t amount) {
        const std::size_t end = start_ + edit_.size();
        if (amount == 0 || end <= first) {
            return;
        }
        const std::size_t begin = start_ > first ? (start_ - first) / L::width : 0;
        const std::size_t stop = std::min<std::size_t>(amount, (end - first - 1) / L::width + 1);
        if (begin >= stop) {
            return;
        }
        // Only the first and the last record can reach out of the window.
        const auto zero_skips = [&](std::size_t record) {
            L::for_each_skip([&](std::size_t offset, std::size_t width) {
                zero(first + record * L::width + offset, width);
            });
        };
        zero_skips(begin);
        for (std::size_t record = begin + 1; record + 1 < stop; ++record) {
            const std::size_t at = first + record * L::width - start_;
            L::for_each_skip(
                [&](std::size_t offset, std::size_t width) { edit_.zero(at + offset, width); });
        }
        if (stop - 1 > begin) {
            zero_skips(stop - 1);
        }
    }

    // A block's head reserved bytes and its fill after the hash list.
    void zero_block_padding(std::size_t start, std::uint32_t byte_size, std::uint32_t amount) {
        zero_reserved<BlockHeadLayout>(start, 1);
        const std::size_t fill = start + block_head_size + 4 * std::size_t{amount};
        if (start + byte_size >
            fill) {  // check_block_sizes holds, but a window is no place to wrap
            zero(fill, start + byte_size - fill);
        }
    }

  private:
    Edit& edit_;
    std::size_t start_;
};

// The rebuild over the window `edit` holds, the region's bytes from `start` on.
template <class Edit>
void rebuild(Edit& edit, std::size_t start, const IndexLayout& layout,
             std::span<const SizeChange> sizes) {
    Window rebuilt(edit, start);
    rebuilt.zero_block_padding(0, layout.dir_names_byte_size, layout.dir_amount);
    rebuilt.template zero_reserved<DirRecordLayout>(layout.dir_records, layout.dir_amount);
    rebuilt.zero_block_padding(layout.file_names, layout.file_names_byte_size, layout.file_amount);
    rebuilt.template zero_reserved<FileRecordLayout>(layout.file_records, layout.file_amount);
    for (const SizeChange& change : sizes) {
        rebuilt.put_u64(size_field_offset(layout, change.record), change.size);
    }
}

// The part of `window`, the region's bytes from `start` on, before the end of the last record.
template <class T>
std::span<T> before_end(std::span<T> window, std::size_t start, const IndexLayout& layout) {
    return window.first(start >= layout.end ? 0 : std::min(window.size(), layout.end - start));
}

}  // namespace

IndexLayout locate_blocks(std::size_t region_size, const ReadBlockHead& head_at) {
    IndexLayout layout;
    const Block dirs = locate_block(0, region_size, head_at);
    layout.dir_names_byte_size = dirs.byte_size;
    layout.dir_amount = dirs.amount;
    layout.dir_records = dirs.records;
    require_inside(layout.dir_records, DirRecordLayout::width, dirs.amount, region_size);

    // The file-names block starts right after the last directory record, so its place follows from
    // the first head. Its own head is read only once the directory records are known to fit.
    layout.file_names = layout.dir_records + DirRecordLayout::width * std::size_t{dirs.amount};
    const Block files = locate_block(layout.file_names, region_size, head_at);
    layout.file_names_byte_size = files.byte_size;
    layout.file_amount = files.amount;
    layout.file_records = files.records;
    require_inside(layout.file_records, FileRecordLayout::width, files.amount, region_size);
    layout.end = layout.file_records + FileRecordLayout::width * std::size_t{files.amount};
    return layout;
}

IndexLayout locate_blocks(std::span<const std::uint8_t> region) {
    return locate_blocks(region.size(), [&](std::size_t offset) {
        BlockHeadBytes head;
        std::copy_n(region.begin() + static_cast<std::ptrdiff_t>(offset), head.size(),
                    head.begin());
        return head;
    });
}

void check_block_sizes(const IndexLayout& layout) {
    check_block_size("directory-names", layout.dir_names_byte_size, layout.dir_amount);
    check_block_size("file-names", layout.file_names_byte_size, layout.file_amount);
}

// For record 2 this is file_records + 2 x 32 + 12, as offset and key take 8 + 4 bytes before the
// size. The number is not checked here and must be below file_amount.
std::size_t size_field_offset(const IndexLayout& layout, std::size_t record) {
    return layout.file_records + record * FileRecordLayout::width + size_field_at;
}

void rebuild_window(std::span<std::uint8_t> window, std::size_t start, const IndexLayout& layout,
                    std::span<const SizeChange> sizes) {
    WriteBytes edit(before_end(window, start, layout));
    rebuild(edit, start, layout, sizes);
}

bool rebuild_changes(std::span<const std::uint8_t> window, std::size_t start,
                     const IndexLayout& layout, std::span<const SizeChange> sizes) {
    SeeChanges edit(before_end(window, start, layout));
    rebuild(edit, start, layout, sizes);
    return edit.changes();
}

void find_last_records(std::span<const std::uint8_t> hash_list, std::size_t first_record,
                       std::span<SoughtRecord> sought) {
    find_last_records(
        hash_list.size() / 4, [&](std::size_t i) { return load_u32_le(hash_list.data() + 4 * i); },
        first_record, sought);
}

// Once this returns, hash lists and records are known to lie inside the region, which lets file
// and find index it without further checks.
IndexView::IndexView(std::span<const std::uint8_t> region)
    : region_(region), layout_(locate_blocks(region)) {}

FileEntry decode_file_record(const std::uint8_t* record, std::uint32_t name_hash) {
    FileEntry entry;
    assign_fields(fields_of(entry), FileRecordLayout::load(record));
    entry.name_hash = name_hash;
    return entry;
}

// Hash and record are paired by number, so `record` must be below file_amount.
FileEntry IndexView::file(std::size_t record) const {
    return decode_file_record(
        region_.data() + layout_.file_records + record * FileRecordLayout::width,
        load_u32_le(region_.data() + layout_.file_names + block_head_size + 4 * record));
}

std::vector<std::optional<FoundEntry>> IndexView::find(
    std::span<const std::uint32_t> name_hashes) const {
    std::vector<SoughtRecord> sought = records_sought(name_hashes);
    find_last_records(
        region_.subspan(layout_.file_names + block_head_size, 4 * std::size_t{layout_.file_amount}),
        0, sought);
    std::vector<std::optional<FoundEntry>> found;
    for (const SoughtRecord& s : sought) {
        found.push_back(s.record ? std::optional(FoundEntry{*s.record, file(*s.record)})
                                 : std::nullopt);
    }
    return found;
}

}  // namespace qd5
