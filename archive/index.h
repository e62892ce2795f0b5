#pragma once
// The index region: directory and file records, and how an entry's content is found.

#include <algorithm>
#include <bitset>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "archive/cursor.h"
#include "archive/header.h"
#include "base/bytes.h"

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

// How each record is stored, and its fields in that order: the one place that ties the two, for
// decoding and encoding alike (a field of another width in a slot does not compile).
using BlockHeadLayout = Layout<u32, u32, skip<8>>;  // byte size, amount, reserved
using DirRecordLayout = Layout<u32, u32, u32, skip<4>>;
using FileRecordLayout = Layout<u64, u32, u64, u32, u32, skip<4>>;

template <class Entry>
requires std::same_as<std::remove_const_t<Entry>, DirEntry>
auto fields_of(Entry& entry) {
    return std::tie(entry.name_hash, entry.size, entry.offset);
}

template <class Entry>
requires std::same_as<std::remove_const_t<Entry>, FileEntry>
auto fields_of(Entry& entry) {
    return std::tie(entry.offset, entry.key, entry.size, entry.index, entry.flags);
}

// The region as whole lists, laid out anew by serialise_index: what the tests, benchmarks and
// fuzzers build and check archives with. The programs and the tool read the region where it lies
// (IndexView). Each fact is kept once: a file's name hash in its FileEntry (the file-names block
// is rebuilt from them), each block's amount in the length of its list.
struct ArchiveIndex {
    std::uint32_t dir_names_byte_size = 0;
    std::vector<std::uint32_t> dir_names;
    std::vector<DirEntry> directories;  // one per name in dir_names
    std::uint32_t file_names_byte_size = 0;
    std::vector<FileEntry> files;

    std::uint32_t dir_amount() const { return static_cast<std::uint32_t>(dir_names.size()); }
    std::uint32_t file_amount() const { return static_cast<std::uint32_t>(files.size()); }

    friend bool operator==(const ArchiveIndex&, const ArchiveIndex&) = default;
};

// Parses unscrambled region bytes; throws OutOfRangeError where they end too early.
ArchiveIndex parse_index(std::span<const std::uint8_t> region);
// The rebuilt region, from its start to the end of the last file record; fill and reserved
// bytes are zero. Throws MalformedArchiveError, as check_block_sizes does, when a block's byte
// size cannot hold its own hash list, and when the directory names and records differ in number.
Bytes serialise_index(const ArchiveIndex& index);
// serialise_index's bytes scrambled as they are stored at the header's dir_names_pos.
Bytes stored_index(const ArchiveHeader& header, const ArchiveIndex& index);

// A hash looked for, and the last record bearing it once one is found.
struct SoughtRecord {
    std::uint32_t name_hash = 0;
    std::optional<std::size_t> record;

    friend bool operator==(const SoughtRecord&, const SoughtRecord&) = default;
};

// Each of `name_hashes`, in order, not found yet.
std::vector<SoughtRecord> records_sought(std::span<const std::uint32_t> name_hashes);
// Whether any of `sought` has no record yet.
bool any_unfound(std::span<const SoughtRecord> sought);

// The one rule for several records bearing a hash: the last one counts. Looks through records
// [0, count), whose hashes hash_at(i) gives, from the end, and gives each of `sought` still
// without a record first_record + i of the record that bears its hash. Called on a list's pieces
// from the last to the first, it leaves in `sought` the last record bearing each hash.
template <typename HashAt>
void find_last_records(std::size_t count, HashAt hash_at, std::size_t first_record,
                       std::span<SoughtRecord> sought) {
    auto missing = static_cast<std::size_t>(
        std::ranges::count_if(sought, [](const SoughtRecord& s) { return !s.record; }));
    // Nearly every record bears none of the hashes; one bit test tells most of them apart.
    std::bitset<4096> maybe;
    for (const SoughtRecord& s : sought) {
        maybe.set(s.name_hash % maybe.size());
    }
    for (std::size_t i = count; i-- > 0 && missing > 0;) {
        const std::uint32_t hash = hash_at(i);
        if (!maybe[hash % maybe.size()]) {
            continue;
        }
        for (SoughtRecord& s : sought) {
            if (!s.record && s.name_hash == hash) {
                s.record = first_record + i;
                --missing;
            }
        }
    }
}

}  // namespace qd5
