/*
 * Works out where each replacement goes and which bytes it becomes, without touching a file.
 * plan_replacements pairs replacements with found entries by index, checks each content against
 * its slot, the file's end and the writes planned before it, then scrambles it. written_sizes
 * turns the finished plan into the size changes for the index.
 */
#include "patch/replacement.h"

#include <string>

#include "archive/crypt.h"
#include "archive/slot_bounds.h"
#include "base/errors.h"

namespace qd5 {

namespace {

// A write past the end of the file would grow the archive.
void check_inside_file(const FileEntry& entry, std::uint64_t length, const ArchiveHeader& header,
                       std::uint64_t archive_size) {
    if (!slot_lies_inside(header, entry.offset, length, archive_size)) {
        throw MalformedArchiveError(
            "slot of entry " + std::to_string(entry.name_hash) + " at data offset " +
            std::to_string(entry.offset) + " (" + std::to_string(length) +
            " bytes) lies past the end of the file at " + std::to_string(archive_size));
    }
}

// Contents written into overlapping slots would leave the earlier one cut by the later one.
void check_apart(const FileEntry& entry, std::uint64_t position, std::uint64_t length,
                 const std::vector<PlannedWrite>& writes) {
    // Two stretches overlap when each starts before the other ends: 100 to 110 collides with 105
    // to 115 but only touches 110 to 120. Writes without a record are skipped, as their position 0
    // is a placeholder.
    for (const PlannedWrite& other : writes) {
        // Both stretches lie inside the file (check_inside_file), so the sums cannot wrap.
        if (other.record && position < other.position + other.stored.size() &&
            other.position < position + length) {
            throw MalformedArchiveError(
                "slot of entry " + std::to_string(entry.name_hash) + " at data offset " +
                std::to_string(entry.offset) + " (" + std::to_string(length) +
                " bytes) overlaps the slot of entry " + std::to_string(other.name_hash) + " at " +
                std::to_string(other.position) + " (" + std::to_string(other.stored.size()) +
                " bytes)");
        }
    }
}

}  // namespace

ReplacementPlan plan_replacements(const ArchiveHeader& header,
                                  std::span<const std::optional<FoundEntry>> found,
                                  std::uint64_t archive_size,
                                  std::span<const Replacement> replacements) {
    ReplacementPlan plan;
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        const Replacement& replacement = replacements[i];
        // `found` must be at least as long as `replacements`. A hash without an entry still gets a
        // write, which keeps the writes in step with the replacements.
        if (!found[i]) {
            plan.writes.push_back({replacement.name_hash, std::nullopt, 0, {}});
            continue;
        }
        const std::size_t record = found[i]->record;
        const FileEntry& entry = found[i]->entry;
        const std::uint64_t length = replacement.content.size();
        // A content may fill its slot exactly: with a size of 100, 100 bytes pass and 101 are
        // refused.
        if (length > entry.size) {
            plan.refused = replacement.name_hash;
            return plan;
        }
        // This has to come first: it keeps the sum below, and those in check_apart, from wrapping.
        check_inside_file(entry, length, header, archive_size);
        const std::uint64_t position = header.data_pos + entry.offset;
        check_apart(entry, position, length, plan.writes);
        plan.writes.push_back({replacement.name_hash, record, position,
                               crypt_native(replacement.content, entry.key)});
    }
    return plan;
}

std::vector<std::uint32_t> name_hashes(std::span<const Replacement> replacements) {
    std::vector<std::uint32_t> hashes;
    // Repeated hashes are kept, so that entries looked up in this order match the replacements by
    // index.
    for (const Replacement& replacement : replacements) {
        hashes.push_back(replacement.name_hash);
    }
    return hashes;
}

std::vector<SizeChange> written_sizes(const ReplacementPlan& plan) {
    std::vector<SizeChange> sizes;
    for (const PlannedWrite& write : plan.writes) {
        if (write.record) {
            sizes.push_back({*write.record, write.stored.size()});
        }
    }
    return sizes;
}

}  // namespace qd5
