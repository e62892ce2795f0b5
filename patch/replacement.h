#pragma once
// What an installation writes: each replacement content into the slot of the entry that bears
// its name hash, and the index with those entries' new sizes. Worked out in full from the
// archive's header, index and size before anything is written, so that a refusal writes nothing
// and a judgement of the backups knows exactly which bytes an installation may have changed.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/header.h"
#include "archive/index_region.h"
#include "base/bytes.h"

namespace qd5 {

struct Replacement {
    std::uint32_t name_hash = 0;
    Bytes content;  // plain
};

struct PlannedWrite {
    std::uint32_t name_hash = 0;
    std::optional<std::size_t> record;  // nullopt: no entry bears the hash, nothing is written
    std::uint64_t position = 0;         // absolute, in the archive
    Bytes stored;                       // the content scrambled with the entry's key
};

struct ReplacementPlan {
    // In the replacements' order; when refused, those before the refused one.
    std::vector<PlannedWrite> writes;
    // The name hash of a content longer than its entry's slot: then nothing is to be written.
    std::optional<std::uint32_t> refused;
};

// Throws MalformedArchiveError when a content would reach past the end of the file or into
// another one's slot.
// `found` holds, for each replacement in order, the entry that bears its hash (IndexView::find).
ReplacementPlan plan_replacements(const ArchiveHeader& header,
                                  std::span<const std::optional<FoundEntry>> found,
                                  std::uint64_t archive_size,
                                  std::span<const Replacement> replacements);
// The hashes of `replacements`, in their order.
std::vector<std::uint32_t> name_hashes(std::span<const Replacement> replacements);
// Each written entry's new size, its content's length: what the rebuilt index records.
std::vector<SizeChange> written_sizes(const ReplacementPlan& plan);

}  // namespace qd5
