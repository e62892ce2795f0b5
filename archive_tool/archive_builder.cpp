/*
 * Builds a whole archive in memory from a recipe. build_archive writes the index region in plain
 * form, directory part before file part, and lays out the content slots before the file records
 * that quote their offsets. It then derives the header's positions from the region's final length,
 * and last scrambles header and region and joins them with the gap and the content. The helpers
 * write at a given position in a growing buffer, so parts may overlap, and the later write stays.
 */
#include "archive_tool/archive_builder.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace qd5::synthetic {

namespace {

// Kept here rather than taken from header.h, so a wrong constant there shows up in tests.
constexpr std::uint32_t index_key = 612574353;
constexpr std::size_t header_bytes = 32;
constexpr std::size_t block_head_bytes = 16;
constexpr std::size_t dir_record_bytes = 16;
constexpr std::size_t file_record_bytes = 32;

// Writes `data` at `position`, growing `out` with zeros as needed.
void put(Bytes& out, std::size_t position, std::span<const std::uint8_t> data) {
    if (out.size() < position + data.size()) {
        out.resize(position + data.size());
    }
    std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(position));
}

void put_filler(Bytes& out, std::size_t position, std::size_t count, std::uint8_t filler) {
    put(out, position, Bytes(count, filler));
}

// A names block at `start`: head, hashes, then fill up to `byte_size` when there is room.
void put_names_block(Bytes& region, std::size_t start, std::uint32_t byte_size,
                     std::uint32_t amount_field, const std::vector<std::uint32_t>& hashes,
                     std::uint8_t filler) {
    Bytes head;
    // The amount in the head is independent of the hashes stored, so a recipe can claim 5 and hold
    // 2.
    append_u32_le(head, byte_size);
    append_u32_le(head, amount_field);
    head.insert(head.end(), 8, filler);
    put(region, start, head);

    Bytes list;
    for (const std::uint32_t hash : hashes) {
        append_u32_le(list, hash);
    }
    put(region, start + block_head_bytes, list);

    const std::size_t used = block_head_bytes + list.size();
    // With 2 hashes, used is 16 + 8 = 24, so a byte size of 32 adds 8 bytes of fill. A smaller
    // byte size does not shorten the list.
    if (byte_size > used) {
        put_filler(region, start + used, byte_size - used, filler);
    }
}

std::uint32_t checked_u32(std::uint64_t value, const char* what) {
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        throw std::invalid_argument(std::string(what) + " does not fit in 32 bits");
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// Position by position, the slow way, with nothing taken from the archive library's stream: the
// key's bytes from its lowest, one per position in turn, and the position's low byte.
Bytes reference_scramble(std::span<const std::uint8_t> data, std::uint32_t key,
                         std::uint64_t position) {
    const std::array<std::uint8_t, 4> key_bytes = {
        static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>((key >> 8) & 0xFF),
        static_cast<std::uint8_t>((key >> 16) & 0xFF), static_cast<std::uint8_t>(key >> 24)};
    Bytes out(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The stream depends on the absolute position, so a piece scrambled from its own position
        // equals that piece of the whole. With key 0x04030201, a zero byte at position 5 becomes 5
        // ^ 0x02 = 7. As this is an XOR, a second pass with the same key and position gives the
        // plain bytes back.
        const std::uint64_t at = position + i;
        out[i] = data[i] ^ static_cast<std::uint8_t>(at % 256) ^ key_bytes[at % 4];
    }
    return out;
}

BuiltArchive build_archive(const ArchiveRecipe& recipe) {
    // Another length would shift the header fields after it and break the 32 bytes that
    // region_start counts on.
    if (recipe.signature.size() != 4) {
        throw std::invalid_argument("the signature must have 4 characters");
    }
    BuiltArchive built;
    const std::uint8_t filler = recipe.filler;

    // Index region, in plain bytes, in the order a reader meets its parts.
    Bytes& region = built.plain_region;
    RegionLayout& layout = built.layout;

    std::vector<std::uint32_t> dir_hashes;
    for (const DirRecipe& dir : recipe.dirs) {
        dir_hashes.push_back(dir.name_hash);
    }
    const auto dir_count = checked_u32(recipe.dirs.size(), "directory count");
    const std::uint32_t dir_size = recipe.dir_names_byte_size.value_or(
        checked_u32(block_head_bytes + 4 * dir_hashes.size(), "directory-names block size"));
    put_names_block(region, 0, dir_size, recipe.dir_amount_field.value_or(dir_count), dir_hashes,
                    filler);

    // Records start where the block's size says, even inside the hash list: with 2 hashes and a
    // size of 20, the first record overwrites the second hash at 20 to 23.
    layout.dir_records = dir_size;
    for (std::size_t i = 0; i < recipe.dirs.size(); ++i) {
        const DirRecipe& dir = recipe.dirs[i];
        Bytes record;
        append_u32_le(record, dir.record_hash.value_or(dir.name_hash));
        append_u32_le(record, dir.size);
        append_u32_le(record, dir.offset);
        record.insert(record.end(), 4, filler);
        put(region, layout.dir_records + i * dir_record_bytes, record);
    }

    // Counts the records laid out, not the amount in the head, so a false amount does not move the
    // file-names block.
    layout.file_block = layout.dir_records + recipe.dirs.size() * dir_record_bytes;
    std::vector<std::uint32_t> file_hashes;
    for (const FileRecipe& file : recipe.files) {
        file_hashes.push_back(file.name_hash);
    }
    const auto file_count = checked_u32(recipe.files.size(), "file count");
    const std::uint32_t file_size = recipe.file_names_byte_size.value_or(
        checked_u32(block_head_bytes + 4 * file_hashes.size(), "file-names block size"));
    put_names_block(region, layout.file_block, file_size,
                    recipe.file_amount_field.value_or(file_count), file_hashes, filler);

    // Data slots first: the records need their offsets.
    Bytes data;
    std::uint64_t next_free = 0;
    for (const FileRecipe& file : recipe.files) {
        const std::uint64_t slot = file.slot_size.value_or(file.content.size());
        if (slot < file.content.size()) {
            throw std::invalid_argument("a slot is smaller than its content");
        }
        BuiltFile placed;
        // Slots of 10 and 6 bytes without offsets land at 0 and 10, and next_free becomes 16. A
        // third file put at offset 4 with a slot of 4 leaves it at 16, because next_free never
        // moves back.
        placed.offset = file.offset.value_or(next_free);
        placed.record_size = file.record_size.value_or(slot);
        // put grows the buffer up to the position even when it has no bytes to write, so an empty
        // slot with a far offset must not reach it.
        if (slot > 0) {
            Bytes plain = file.content;
            // The spare room is scrambled along with the content, so it reads as zeros only after
            // unscrambling.
            plain.resize(static_cast<std::size_t>(slot), 0);
            put(data, static_cast<std::size_t>(placed.offset),
                reference_scramble(plain, file.key, 0));
        }
        next_free = std::max(next_free, placed.offset + slot);
        built.files.push_back(placed);
    }

    layout.file_records = layout.file_block + file_size;
    for (std::size_t i = 0; i < recipe.files.size(); ++i) {
        const FileRecipe& file = recipe.files[i];
        Bytes record;
        append_u64_le(record, built.files[i].offset);
        append_u32_le(record, file.key);
        append_u64_le(record, built.files[i].record_size);
        append_u32_le(record, file.index);
        append_u32_le(record, file.flags);
        record.insert(record.end(), 4, filler);
        put(region, layout.file_records + i * file_record_bytes, record);
    }
    layout.records_end = layout.file_records + recipe.files.size() * file_record_bytes;
    // Fill that outgrew the records (e.g. a final block larger than needed) stays before the tail.
    layout.tail_start = std::max(layout.records_end, region.size());
    region.resize(layout.tail_start);
    put(region, layout.tail_start, recipe.tail);

    built.region_start = header_bytes + recipe.gap.size();
    built.region_end = built.region_start + region.size();
    built.dir_names_pos = checked_u32(built.region_start, "the index position");
    built.file_names_pos = recipe.file_names_pos_field.value_or(
        checked_u32(built.region_start + layout.file_block, "the file-names block position"));
    // An overriding field changes what the header says, not where the content is stored.
    built.data_pos = recipe.data_pos_field.value_or(built.region_end);
    built.data_pos_copy = recipe.data_pos_copy_field.value_or(built.data_pos);
    for (BuiltFile& file : built.files) {
        file.content_pos = built.region_end + file.offset;
    }

    // The fields must come to 4 + 4 + 4 + 8 + 8 + 4 = 32 bytes, the header_bytes already used for
    // the positions.
    Bytes header(recipe.signature.begin(), recipe.signature.end());
    append_u32_le(header, built.dir_names_pos);
    append_u32_le(header, built.file_names_pos);
    append_u64_le(header, built.data_pos);
    append_u64_le(header, built.data_pos_copy);
    header.insert(header.end(), recipe.header_reserved.begin(), recipe.header_reserved.end());

    Bytes& out = built.bytes;
    out.reserve(header.size() + recipe.gap.size() + region.size() + data.size());
    const Bytes stored_header = reference_scramble(header, index_key, 0);
    out.insert(out.end(), stored_header.begin(), stored_header.end());
    out.insert(out.end(), recipe.gap.begin(), recipe.gap.end());
    // The region is scrambled by its position in the archive, not from 0. The gap stays plain but
    // its length counts: after a gap of 10 bytes the region starts at 42, so its first byte takes
    // key byte 42 % 4 = 2.
    const Bytes stored_region = reference_scramble(region, index_key, built.region_start);
    out.insert(out.end(), stored_region.begin(), stored_region.end());
    out.insert(out.end(), data.begin(), data.end());
    return built;
}

}  // namespace qd5::synthetic
