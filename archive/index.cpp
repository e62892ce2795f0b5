#include "archive/index.h"

#include <memory>
#include <string>

#include "archive/crypt.h"
#include "archive/cursor.h"
#include "archive/errors.h"

namespace qd5 {

namespace {

constexpr std::size_t block_head_size = 16;

struct BlockHead {
    std::size_t start = 0;
    std::uint32_t byte_size = 0;
    std::uint32_t amount = 0;
};

BlockHead read_block_head(AccUnpack& cursor) {
    BlockHead head;
    head.start = cursor.offset;
    std::tie(head.byte_size, head.amount) = cursor.unpack<BlockHeadLayout>();
    return head;
}

// Records follow their block at start + byte_size. A block claiming to reach past the
// region is caught here even when no record follows, so a rebuild can never outgrow it.
void move_past_block(AccUnpack& cursor, const BlockHead& head) {
    const std::size_t end = head.start + head.byte_size;
    if (end > cursor.data.size()) {
        throw OutOfRangeError("block at offset " + std::to_string(head.start) + " claims " +
                              std::to_string(head.byte_size) + " bytes, past the region's end at " +
                              std::to_string(cursor.data.size()));
    }
    cursor.offset = end;
}

void check_block_size(const char* block, std::uint32_t byte_size, std::uint32_t amount) {
    if (byte_size < block_head_size + 4 * std::uint64_t{amount}) {
        throw MalformedArchiveError(std::string(block) + " block size " +
                                    std::to_string(byte_size) + " is below 16 + 4 x " +
                                    std::to_string(amount));
    }
}

// The block's head, its hashes, then zero fill up to its byte size (check_block_sizes holds).
void append_names_block(Bytes& out, std::uint32_t byte_size,
                        const std::vector<std::uint32_t>& hashes) {
    const auto amount = static_cast<std::uint32_t>(hashes.size());
    BlockHeadLayout::store(out, std::tie(byte_size, amount));
    for (const std::uint32_t hash : hashes) {
        append_u32_le(out, hash);
    }
    append_zeros(out, byte_size - (block_head_size + 4 * hashes.size()));
}

}  // namespace

ArchiveIndex read_index(File& archive, const ArchiveHeader& header) {
    // Overlapping parts would be rewritten twice, the header's last write cut by the index's.
    if (header.dir_names_pos < header_size) {
        throw MalformedArchiveError("index position " + std::to_string(header.dir_names_pos) +
                                    " lies inside the " + std::to_string(header_size) +
                                    "-byte header");
    }
    if (header.data_pos <= header.dir_names_pos) {
        throw MalformedArchiveError("data region position " + std::to_string(header.data_pos) +
                                    " is not above index position " +
                                    std::to_string(header.dir_names_pos));
    }
    const std::uint64_t file_size = archive.size();
    if (header.data_pos > file_size) {
        throw ShortReadError("file " + display_name(archive.path()) + " ends at " +
                             std::to_string(file_size) + ", before its data region at " +
                             std::to_string(header.data_pos));
    }
    // Not zero-filled first: the read overwrites every byte.
    const auto size = static_cast<std::size_t>(header.data_pos - header.dir_names_pos);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    const std::span region(buffer.get(), size);
    archive.read_at(header.dir_names_pos, region);
    crypt_in_place(region, mwk_key, header.dir_names_pos);
    return parse_index(region);
}

ArchiveIndex parse_index(std::span<const std::uint8_t> region) {
    AccUnpack cursor(region);
    ArchiveIndex index;

    const BlockHead dirs = read_block_head(cursor);
    index.dir_names_byte_size = dirs.byte_size;
    index.dir_names = cursor.unpack_list<u32>(dirs.amount);
    move_past_block(cursor, dirs);
    index.directories = cursor.unpack_list<DirRecordLayout, DirEntry>(dirs.amount);

    const BlockHead files = read_block_head(cursor);
    index.file_names_byte_size = files.byte_size;
    const std::vector<std::uint32_t> file_names = cursor.unpack_list<u32>(files.amount);
    move_past_block(cursor, files);
    index.files = cursor.unpack_list<FileRecordLayout, FileEntry>(files.amount);

    for (std::size_t i = 0; i < index.files.size(); ++i) {
        index.files[i].name_hash = file_names[i];
    }
    return index;
}

void check_block_sizes(const ArchiveIndex& index) {
    check_block_size("directory-names", index.dir_names_byte_size, index.dir_amount());
    check_block_size("file-names", index.file_names_byte_size, index.file_amount());
    if (index.directories.size() != index.dir_names.size()) {
        throw MalformedArchiveError(std::to_string(index.dir_names.size()) +
                                    " directory names but " +
                                    std::to_string(index.directories.size()) + " records");
    }
}

Bytes serialise_index(const ArchiveIndex& index) {
    check_block_sizes(index);
    Bytes out;
    out.reserve(std::size_t{index.dir_names_byte_size} +
                DirRecordLayout::width * index.directories.size() + index.file_names_byte_size +
                FileRecordLayout::width * index.files.size());
    append_names_block(out, index.dir_names_byte_size, index.dir_names);
    for (const DirEntry& dir : index.directories) {
        DirRecordLayout::store(out, fields_of(dir));
    }
    std::vector<std::uint32_t> file_names;
    file_names.reserve(index.files.size());
    for (const FileEntry& file : index.files) {
        file_names.push_back(file.name_hash);
    }
    append_names_block(out, index.file_names_byte_size, file_names);
    for (const FileEntry& file : index.files) {
        FileRecordLayout::store(out, fields_of(file));
    }
    return out;
}

Bytes stored_index(const ArchiveHeader& header, const ArchiveIndex& index) {
    Bytes region = serialise_index(index);
    crypt_in_place(region, mwk_key, header.dir_names_pos);
    return region;
}

void write_index(File& archive, const ArchiveHeader& header, const ArchiveIndex& index) {
    archive.write_at(header.dir_names_pos, stored_index(header, index));
}

std::optional<std::size_t> last_entry(const ArchiveIndex& index, std::uint32_t name_hash) {
    for (std::size_t i = index.files.size(); i-- > 0;) {
        if (index.files[i].name_hash == name_hash) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace qd5
