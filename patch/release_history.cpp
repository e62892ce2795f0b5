/*
 * Recognises released bodies in an archive by entry hash, length and the SHA-256 of the
 * unscrambled bytes. The cheap comparisons come first, so the archive is read only for rows that
 * could match.
 */
#include "patch/release_history.h"

#include <algorithm>

#include "archive/crypt.h"
#include "archive/slot_bounds.h"
#include "base/bytes.h"
#include "os/piece_reader.h"

namespace qd5 {

namespace {

// The SHA-256 of `length` bytes at `position`, unscrambled with `key`; nullopt where they do not
// lie inside the file.
std::optional<Sha256Digest> stored_digest(File& archive, std::uint64_t position,
                                          std::uint64_t length, std::uint32_t key) {
    if (!lies_inside(position, length, archive.size())) {
        return std::nullopt;
    }
    Sha256 sha;
    PieceReader pieces(archive, position, length);
    while (pieces.next()) {
        // The key stream counts from the body's start, not the archive's: for a body at 5000, a
        // piece at 5400 is unscrambled from offset 400. This must precede the update, as the
        // listed digests are of plain bytes.
        crypt_in_place(pieces.piece(), key, pieces.position() - position);
        sha.update(pieces.piece());
    }
    return sha.finish();
}

}  // namespace

std::optional<ReleaseBody> known_content(File& archive, const ArchiveHeader& header,
                                         const FileEntry& entry,
                                         std::span<const ReleaseBody> history) {
    const auto candidate = [&](const ReleaseBody& row) {
        return row.name_hash == entry.name_hash && row.length == entry.size;
    };
    // Spares hashing a whole slot when no row has this hash and size.
    if (std::ranges::none_of(history, candidate)) {
        return std::nullopt;
    }
    if (!slot_lies_inside(header, entry.offset, entry.size, archive.size())) {
        return std::nullopt;
    }
    const std::optional<Sha256Digest> digest =
        stored_digest(archive, header.data_pos + entry.offset, entry.size, entry.key);
    // The candidate test is repeated because the digest alone does not tie a row to this entry. An
    // empty digest equals no row's.
    const auto found = std::ranges::find_if(
        history, [&](const ReleaseBody& row) { return candidate(row) && digest == row.sha256; });
    if (found == history.end()) {
        return std::nullopt;
    }
    return *found;
}

std::vector<ReleaseBody> bodies_at_start(File& archive, std::uint32_t name_hash,
                                         std::uint64_t position, std::uint64_t room,
                                         std::uint32_t key, std::span<const ReleaseBody> history) {
    std::vector<ReleaseBody> bodies;
    for (const ReleaseBody& row : history) {
        // Each row that passes the first two tests is hashed separately, since the digest depends
        // on its length. Several rows can match, and they keep the order of `history`.
        if (row.name_hash == name_hash && row.length <= room &&
            stored_digest(archive, position, row.length, key) == row.sha256) {
            bodies.push_back(row);
        }
    }
    return bodies;
}

int latest_release(std::span<const ReleaseBody> history) {
    // The maximum of an empty range is undefined, so an empty history gives 0.
    return history.empty() ? 0 : std::ranges::max(history, {}, &ReleaseBody::release).release;
}

}  // namespace qd5
