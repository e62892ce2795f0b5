#pragma once
// Every body every release of the patch has carried, so that a program recognises what an
// earlier release, or a later one it knows of, left in an archive. The rows come from the
// releases.tsv files; each program embeds its own release's history.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/header.h"
#include "archive/index.h"
#include "base/sha256.h"
#include "os/file.h"

namespace qd5 {

// A body as the release that first carried it published it: plain (inflated), of `length` bytes.
struct ReleaseBody {
    int release = 0;
    std::uint32_t name_hash = 0;
    std::uint64_t length = 0;
    Sha256Digest sha256{};
};

// This build's rows, in release order. Defined with the payload table, as PAYLOADS is: code in
// patch/ takes the rows as a parameter, as it takes the replacements, and the programs pass these.
std::span<const ReleaseBody> release_history();
// The newest release `history` lists.
int latest_release(std::span<const ReleaseBody> history);

// The listed body `entry`'s slot holds: the recorded size (entry.size) of content at the entry's
// position, unscrambled with its key, whole. Recognised only when a row of `history` has the
// entry's hash and that length and the SHA-256 of those bytes: the first such row, which in
// release order is the earliest release that carried it. Nothing for anything else, and for a slot
// that does not lie inside the file.
std::optional<ReleaseBody> known_content(File& archive, const ArchiveHeader& header,
                                         const FileEntry& entry,
                                         std::span<const ReleaseBody> history);
// The rows of `history` for `name_hash` whose body a slot at `position` holds from its start: no
// longer than the slot's `room` bytes, and its first `length` bytes there, unscrambled with `key`,
// have the row's SHA-256. Bytes after a body are not looked at. A body that would reach past the
// end of the file is none.
std::vector<ReleaseBody> bodies_at_start(File& archive, std::uint32_t name_hash,
                                         std::uint64_t position, std::uint64_t room,
                                         std::uint32_t key, std::span<const ReleaseBody> history);
// The same against this build's rows (defined with the payload table).
std::optional<ReleaseBody> known_content(File& archive, const ArchiveHeader& header,
                                         const FileEntry& entry);

}  // namespace qd5
