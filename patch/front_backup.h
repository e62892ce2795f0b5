#pragma once
// The front-part backup (".head_bak"): what the judgement needs of it, read from its header, its
// block heads, its hash list and the records asked for, never the file whole; and the file
// streamed a piece at a time, as the archive's front part holds it, for the walk beside it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "archive/header.h"
#include "archive/index_region.h"
#include "base/bytes.h"
#include "os/file.h"

namespace qd5 {

struct BackupFront {
    Bytes stored_header;
    ArchiveHeader header;
    IndexLayout layout;
    std::vector<std::optional<FoundEntry>> found;  // for each hash asked for, in order
};

// The front part of `length` bytes in `front`, with the last record of each of `name_hashes`.
// Throws the format's errors where the file holds no archive's front part.
BackupFront read_backup_front(File& front, std::uint64_t length,
                              std::span<const std::uint32_t> name_hashes);

// The record bearing `hash` in `backup`, where the hashes asked for were `hashes`.
const std::optional<FoundEntry>& record_of(const BackupFront& backup,
                                           std::span<const std::uint32_t> hashes,
                                           std::uint32_t hash);

// Reads the first header.data_pos bytes of `front` in order, a piece at a time, and returns their
// CRC-32. While `see` is given it gets each piece after the header as an archive's front part
// holds it (the region unscrambled), with its absolute position.
using SeeFrontPiece =
    std::function<void(std::span<const std::uint8_t> piece, std::uint64_t position)>;
std::uint32_t stream_front(File& front, const ArchiveHeader& header, const SeeFrontPiece& see);

}  // namespace qd5
