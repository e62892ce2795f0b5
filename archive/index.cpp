#include "archive/index.h"

#include <algorithm>
#include <string>

#include "archive/crypt.h"
#include "archive/cursor.h"
#include "archive/index_region.h"
#include "base/errors.h"

namespace qd5 {

namespace {

constexpr std::size_t block_head_size = BlockHeadLayout::width;

// The block's head, its hashes, then zero fill up to its byte size (check_block_sizes holds).
void append_names_block(Bytes& out, std::uint32_t byte_size,
                        const std::vector<std::uint32_t>& hashes) {
    const auto amount = static_cast<std::uint32_t>(hashes.size());
    BlockHeadLayout::store(out, std::tie(byte_size, amount));
    for (const std::uint32_t hash : hashes) {
        append_u32_le(out, hash);
    }
    // byte_size counts the head as well: 3 hashes in a block of 100 bytes leave 100 -
    // (block_head_size + 12) to fill. The subtraction is unsigned, so a block too small for its
    // hashes would wrap to an enormous fill.
    append_zeros(out, byte_size - (block_head_size + 4 * hashes.size()));
}

}  // namespace

ArchiveIndex parse_index(std::span<const std::uint8_t> region) {
    const IndexLayout layout = locate_blocks(region);
    ArchiveIndex index;
    index.dir_names_byte_size = layout.dir_names_byte_size;
    // The directory names block opens the region, so its hashes start right after the head.
    index.dir_names = AccUnpack(region, block_head_size).unpack_list<u32>(layout.dir_amount);
    index.directories = AccUnpack(region, layout.dir_records)
                            .unpack_list<DirRecordLayout, DirEntry>(layout.dir_amount);
    index.file_names_byte_size = layout.file_names_byte_size;
    const std::vector<std::uint32_t> file_names =
        AccUnpack(region, layout.file_names + block_head_size).unpack_list<u32>(layout.file_amount);
    index.files = AccUnpack(region, layout.file_records)
                      .unpack_list<FileRecordLayout, FileEntry>(layout.file_amount);
    // A file's name hash is stored apart from its record, and the two belong together by position
    // alone. Both lists were read with the same file_amount, so the index fits both.
    for (std::size_t i = 0; i < index.files.size(); ++i) {
        index.files[i].name_hash = file_names[i];
    }
    return index;
}

Bytes serialise_index(const ArchiveIndex& index) {
    if (index.directories.size() != index.dir_names.size()) {
        throw MalformedArchiveError(std::to_string(index.dir_names.size()) +
                                    " directory names but " +
                                    std::to_string(index.directories.size()) + " records");
    }
    check_block_sizes(IndexLayout{index.dir_names_byte_size, index.dir_amount(),
                                  index.file_names_byte_size, index.file_amount()});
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

std::vector<SoughtRecord> records_sought(std::span<const std::uint32_t> name_hashes) {
    std::vector<SoughtRecord> sought;
    for (const std::uint32_t hash : name_hashes) {
        sought.push_back({hash, std::nullopt});
    }
    return sought;
}

bool any_unfound(std::span<const SoughtRecord> sought) {
    return std::ranges::any_of(sought, [](const SoughtRecord& s) { return !s.record; });
}

Bytes stored_index(const ArchiveHeader& header, const ArchiveIndex& index) {
    Bytes region = serialise_index(index);
    // The region is scrambled for its place in the file, so these bytes fit only a header with the
    // same dir_names_pos; moving the index means making them again.
    crypt_in_place(region, mwk_key, header.dir_names_pos);
    return region;
}

}  // namespace qd5
