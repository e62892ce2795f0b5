/*
 * Recognises a released body in an archive slot by name hash, length and SHA-256. known_content
 * first looks for a row with the entry's hash and size, and only then has slot_digest read and
 * unscramble the whole slot, so most of the work is skipped for entries that cannot match.
 */
#include "patch/release_history.h"

#include <algorithm>

#include "archive/crypt.h"
#include "base/bytes.h"

namespace qd5 {

namespace {

// Slots are read in pieces of this many bytes: an entry may be large.
constexpr std::uint64_t read_piece = std::uint64_t{1} << 20;

std::optional<Sha256Digest> slot_digest(File& archive, const ArchiveHeader& header,
                                        const FileEntry& entry) {
    const std::uint64_t archive_size = archive.size();
    // The bounds are tested by subtraction, so the sum below cannot wrap.
    if (entry.offset > archive_size || header.data_pos > archive_size - entry.offset) {
        return std::nullopt;
    }
    const std::uint64_t position = header.data_pos + entry.offset;
    if (entry.size > archive_size - position) {
        return std::nullopt;
    }
    Sha256 sha;
    Bytes piece;
    for (std::uint64_t done = 0; done < entry.size;) {
        piece.resize(static_cast<std::size_t>(std::min(read_piece, entry.size - done)));
        archive.read_at(position + done, piece);
        // done gives the piece's place within the entry, so that unscrambling carries on across
        // pieces instead of starting afresh at each one.
        crypt_in_place(piece, entry.key, done);
        sha.update(piece);
        done += piece.size();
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
    if (std::ranges::none_of(history, candidate)) {
        return std::nullopt;
    }
    const std::optional<Sha256Digest> digest = slot_digest(archive, header, entry);
    if (!digest) {
        return std::nullopt;
    }
    // candidate is tested again because the digest must belong to a row with this hash and length,
    // not to just any row.
    const auto found = std::ranges::find_if(
        history, [&](const ReleaseBody& row) { return candidate(row) && row.sha256 == *digest; });
    if (found == history.end()) {
        return std::nullopt;
    }
    return *found;
}

int latest_release(std::span<const ReleaseBody> history) {
    // std::ranges::max needs a non-empty range, so an empty history gives 0.
    return history.empty() ? 0 : std::ranges::max(history, {}, &ReleaseBody::release).release;
}

}  // namespace qd5
