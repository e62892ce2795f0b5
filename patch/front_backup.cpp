/*
 * Reads a front-part backup in portions. read_backup_front starts with the header, since the block
 * heads, hash list and records are all located from it, and leaves one entry per hash asked for,
 * which record_of later finds by index. stream_front is a separate pass that needs only the parsed
 * header. Bytes from dir_names_pos on are stored scrambled, so they go through crypt_in_place with
 * their absolute position before use.
 */
#include "patch/front_backup.h"

#include <algorithm>

#include "archive/archive_front.h"
#include "archive/crypt.h"
#include "base/errors.h"
#include "os/piece_reader.h"
#include "patch/slot_backup.h"

namespace qd5 {

namespace {

// The backup's region bytes [offset, offset + out.size()), unscrambled.
void read_region(File& front, const ArchiveHeader& header, std::size_t offset,
                 std::span<std::uint8_t> out) {
    front.read_at(header.dir_names_pos + offset, out);
    crypt_in_place(out, mwk_key, header.dir_names_pos + offset);
}

// For each hash, the last record bearing it: the hash list read from its end, a piece at a
// time, until every hash is found.
std::vector<SoughtRecord> last_records(File& front, const ArchiveHeader& header,
                                       const IndexLayout& layout,
                                       std::span<const std::uint32_t> name_hashes) {
    std::vector<SoughtRecord> sought = records_sought(name_hashes);
    const std::uint64_t list = header.dir_names_pos + layout.file_names + BlockHeadLayout::width;
    PieceReader pieces(front, list, 4 * std::uint64_t{layout.file_amount}, PieceOrder::from_end);
    while (any_unfound(sought) && pieces.next()) {
        // Positions are absolute, so the distance from `list` divided by 4 bytes a hash is the
        // entry number: a piece 4096 bytes into the list starts at entry 1024.
        crypt_in_place(pieces.piece(), mwk_key, pieces.position());
        find_last_records(pieces.piece(), static_cast<std::size_t>(pieces.position() - list) / 4,
                          sought);
    }
    return sought;
}

}  // namespace

BackupFront read_backup_front(File& front, std::uint64_t length,
                              std::span<const std::uint32_t> name_hashes) {
    BackupFront backup;
    // A length below header_size shrinks the buffer, so the read asks for nothing past `length`.
    backup.stored_header.resize(static_cast<std::size_t>(std::min(header_size, length)));
    front.read_at(0, backup.stored_header);
    if (!has_signature(backup.stored_header)) {
        throw MalformedArchiveError("it does not start with the archive's signature");
    }
    backup.header = parse_header(backup.stored_header);
    const ArchiveHeader& header = backup.header;
    // Comes before the blocks are located: the subtraction below is unsigned and would wrap to a
    // huge size if the region began past `length`.
    check_front_length(header, length);
    backup.layout = locate_blocks(static_cast<std::size_t>(length - header.dir_names_pos),
                                  [&](std::size_t offset) {
                                      BlockHeadBytes head;
                                      read_region(front, header, offset, head);
                                      return head;
                                  });
    check_block_sizes(backup.layout);  // a rebuild of any other fails

    Bytes record_bytes(FileRecordLayout::width);
    for (const SoughtRecord& sought : last_records(front, header, backup.layout, name_hashes)) {
        if (sought.record) {
            read_region(front, header,
                        backup.layout.file_records + *sought.record * FileRecordLayout::width,
                        record_bytes);
            backup.found.push_back(FoundEntry{
                *sought.record, decode_file_record(record_bytes.data(), sought.name_hash)});
        } else {
            // The empty entry keeps `found` in step with the hashes, which record_of relies on.
            backup.found.push_back(std::nullopt);
        }
    }
    return backup;
}

const std::optional<FoundEntry>& record_of(const BackupFront& backup,
                                           std::span<const std::uint32_t> hashes,
                                           std::uint32_t hash) {
    // `hashes` must be the list given to read_backup_front, in the same order. A hash not in it
    // gives the index one past the last entry, and at() throws std::out_of_range.
    const auto at = std::ranges::find(hashes, hash) - hashes.begin();
    return backup.found.at(static_cast<std::size_t>(at));
}

std::uint32_t stream_front(File& front, const ArchiveHeader& header, const SeeFrontPiece& see) {
    const std::uint64_t length = header.data_pos;
    std::uint32_t crc = 0;
    PieceReader pieces(front, 0, length);
    while (pieces.next()) {
        const auto piece = pieces.piece();
        const std::uint64_t done = pieces.position();
        // Taken before the unscrambling, which overwrites the piece: the CRC covers the bytes as
        // stored.
        crc = crc32_of(piece, crc);
        if (see) {
            // With the region at 400, a piece of 1000 bytes at 0 is unscrambled from its byte 400
            // on, and the next one, at 1000, whole.
            const std::uint64_t from = std::max<std::uint64_t>(done, header.dir_names_pos);
            if (from < done + piece.size()) {
                crypt_in_place(piece.subspan(static_cast<std::size_t>(from - done)), mwk_key, from);
            }
            // The header is the caller's to judge, before it reads the archive's front part.
            const std::uint64_t after_header = std::max<std::uint64_t>(done, header_size);
            if (after_header < done + piece.size()) {
                see(piece.subspan(static_cast<std::size_t>(after_header - done)), after_header);
            }
        }
    }
    return crc;
}

}  // namespace qd5
