#pragma once
// The slot backup: the stored bytes of the slots an installation may overwrite, a check on the
// front-part backup taken with it, and every content an installation of any release wrote into
// those slots since, recorded before it wrote them. With it a restore puts the archive back byte
// for byte, whichever release installed what. All integers are little-endian:
//
//   position          size    field
//   0                 8       magic "QD5SLOTS"
//   8                 4       version (2)
//   12                4       slot count n
//   16                8       length of the archive's front part (its ".head_bak")
//   24                4       CRC-32 of that front part
//   28                4       written count w
//   32                24 x n  slot records: name_hash u32, position u64 (absolute, in the
//                             archive), length u64, crc32 u32 (CRC-32 of the slot's bytes)
//   32 + 24 n         24 x w  written records, laid out as slot records: the name hash of the
//                             entry, where the content went, its length and CRC-32
//   32 + 24 (n + w)   4       CRC-32 of every byte before it
//   36 + 24 (n + w)   ...     the slots' bytes in record order, then the written contents' bytes
//                             as written (scrambled with the entry's key), in record order;
//                             nothing follows the last one
//
// Version 1, which the first release wrote, has no written count and no written records: its
// slot records start at 28. It is still read; it is never written.
//
// A file that is cut short, has bytes added or has any byte changed fails to read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <vector>

#include "archive/header.h"
#include "archive/index.h"
#include "archive/index_region.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "os/file.h"
#include "patch/crc32.h"
#include "patch/replacement.h"

namespace qd5 {

// A slot backup that is not one, is of a later version, or is not whole.
class SlotBackupError : public DataError {
  public:
    explicit SlotBackupError(const std::string& message,
                             std::source_location where = std::source_location::current())
        : DataError("bad slot backup", message, where) {}
};

struct SavedSlot {
    std::uint32_t name_hash = 0;
    std::uint64_t position = 0;  // absolute, in the archive
    Bytes bytes;                 // as stored, still scrambled

    friend bool operator==(const SavedSlot&, const SavedSlot&) = default;
};

struct SlotBackup {
    std::uint64_t front_length = 0;  // of the front part saved beside it
    std::uint32_t front_crc = 0;
    std::vector<SavedSlot> slots;
    // What installations wrote into the slots, each once; nullopt in a version 1 backup, which
    // recorded nothing: then the reading program's own contents stand in.
    std::optional<std::vector<SavedSlot>> written = std::vector<SavedSlot>{};

    friend bool operator==(const SlotBackup&, const SlotBackup&) = default;
};

struct SlotExtent {
    std::uint32_t name_hash = 0;
    std::uint64_t position = 0;
    std::uint64_t length = 0;

    friend bool operator==(const SlotExtent&, const SlotExtent&) = default;
};

// The part of `entry`'s slot inside a file of `file_size` bytes (at least header.data_pos).
// An installation never writes past the end, so what lies beyond it is nothing to keep;
// nullopt when no byte of the slot is in the file.
std::optional<SlotExtent> slot_in_file(const ArchiveHeader& header, const FileEntry& entry,
                                       std::uint64_t file_size);
// Reads that part of the slot, as stored; nullopt where slot_in_file finds nothing.
std::optional<SavedSlot> save_slot(File& archive, const ArchiveHeader& header,
                                   const FileEntry& entry);

// What a slot backup keeps: for each entry `found` (IndexView::find over the replacements'
// hashes), the part of its slot inside the file, where there is one.
std::vector<SlotExtent> slots_to_save(const ArchiveHeader& header,
                                      std::span<const std::optional<FoundEntry>> found,
                                      std::uint64_t archive_size);
// The slot backup of the slots `extents` of `archive`, whose first data_pos bytes as stored
// are `front`.
SlotBackup take_slot_backup(File& archive, std::span<const SlotExtent> extents,
                            std::span<const std::uint8_t> front);

// The CRC-32 (crc32_of) of a file's first `length` bytes, read a piece at a time.
std::uint32_t crc32_of_start(File& file, std::uint64_t length);

Bytes serialise_slot_backup(const SlotBackup& backup);
// Checks magic, version, both kinds of CRC and every length against the bytes there are;
// throws SlotBackupError naming the first fault and its position.
SlotBackup parse_slot_backup(std::span<const std::uint8_t> bytes);

// Adds to the contents `backup` records (a version 2 backup's) those of `contents` it lacks;
// whether any was added.
bool record_contents(SlotBackup& backup, std::span<const SavedSlot> contents);

// Written whole or not at all (write_file_atomically); `path` must not exist yet.
void write_slot_backup(const std::filesystem::path& path, const SlotBackup& backup);
// The same in place of the slot backup at `path`. If this fails, `path` holds the old backup or
// the new one, whole (replace_file_atomically): a caller whose archive either describes may go on
// relying on it.
void rewrite_slot_backup(const std::filesystem::path& path, const SlotBackup& backup);
// Reads the whole file and parses it.
SlotBackup read_slot_backup(File& file);

}  // namespace qd5
