#pragma once
// The index region: directory and file records, and how an entry's content is found.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/bytes.h"
#include "archive/file.h"
#include "archive/header.h"

namespace qd5 {

struct DirEntry {
    std::uint32_t name_hash = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;

    friend bool operator==(const DirEntry&, const DirEntry&) = default;
};

struct FileEntry {
    std::uint64_t offset = 0;  // of the content, relative to data_pos
    std::uint32_t key = 0;     // scrambles the content, from stream position 0
    std::uint64_t size = 0;    // the content's length, and so the slot's capacity
    std::uint32_t index = 0;
    std::uint32_t flags = 0;
    std::uint32_t name_hash = 0;  // not in the record: taken from the file-names block

    friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

struct ArchiveIndex {
    std::uint32_t dir_names_byte_size = 0;
    std::uint32_t dir_amount = 0;
    std::vector<std::uint32_t> dir_names;
    std::vector<DirEntry> directories;
    std::uint32_t file_names_byte_size = 0;
    std::uint32_t file_amount = 0;
    std::vector<std::uint32_t> file_names;
    std::vector<FileEntry> files;

    friend bool operator==(const ArchiveIndex&, const ArchiveIndex&) = default;
};

// Reads the region [dir_names_pos, data_pos) in one piece and parses it. Positions that
// contradict each other or the file's size fail before the region is allocated.
ArchiveIndex read_index(File& archive, const ArchiveHeader& header);
// Parses unscrambled region bytes; throws OutOfRangeError where they end too early.
ArchiveIndex parse_index(std::span<const std::uint8_t> region);
// Throws MalformedArchiveError when a block's byte size cannot hold its own hash list,
// which is what makes an index impossible to rebuild.
void check_block_sizes(const ArchiveIndex& index);
// The rebuilt region, from its start to the end of the last file record; fill and reserved
// bytes are zero.
Bytes serialise_index(const ArchiveIndex& index);
// serialise_index's bytes scrambled as they are stored at the header's dir_names_pos.
Bytes stored_index(const ArchiveHeader& header, const ArchiveIndex& index);
// Writes serialise_index's bytes, scrambled, over the region's start; the tail after the
// last file record is left as stored.
void write_index(File& archive, const ArchiveHeader& header, const ArchiveIndex& index);

// The record number of the entry that bears `name_hash`: of several, the last, which is the
// one the game reads. nullopt when none does.
std::optional<std::size_t> last_entry(const ArchiveIndex& index, std::uint32_t name_hash);

}  // namespace qd5
