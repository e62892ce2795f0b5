#include "patch/patch_evidence.h"

#include <algorithm>
#include <vector>

#include "archive/crypt.h"
#include "archive/index_region.h"
#include "archive/slot_bounds.h"
#include "base/errors.h"
#include "patch/front_backup.h"
#include "patch/front_walk.h"
#include "patch/installation_model.h"
#include "patch/installed.h"
#include "patch/release_history.h"

namespace qd5 {

namespace {

// Whether the front-part backup beside the archive, whatever became of its slot backup, is the
// archive's own front part with the sizes of some of `hashes`' entries changed, as installations
// leave it: then the archive holds contents no backup recorded.
bool front_backup_shows_new_sizes(File& archive, const ArchiveFront& front, const PairBeside& pair,
                                  std::span<const std::uint32_t> hashes,
                                  std::span<const std::optional<FoundEntry>> found) {
    // Beside its slot backup, a front part that differs only in our sizes may as well be an
    // update's original: only a lone one says a patch is there.
    if (!pair.front.is_file() || pair.slots.taken() ||
        pair.front.look.size != front.header().data_pos) {
        return false;
    }
    File backup_file = File::open_for_reading(pair.front.path);
    try {
        const BackupFront backup = read_backup_front(backup_file, pair.front.look.size, hashes);
        const InstallationModel any_installation(backup, hashes);
        if (compare_front(archive, &front, backup_file, backup, any_installation).problem) {
            return false;
        }
        return std::ranges::any_of(found, [&](const std::optional<FoundEntry>& now) {
            if (!now) {
                return false;
            }
            // Paired by the hash each record bears, not by position.
            const std::optional<FoundEntry>& was = record_of(backup, hashes, now->entry.name_hash);
            return was && was->entry.size != now->entry.size;
        });
    } catch (const DataError&) {
        // Not an archive's front part: it shows nothing.
    }
    return false;
}

}  // namespace

PatchEvidence examine_archive(File& archive, const ArchiveFront& front, const BackupsBeside& beside,
                              std::span<const Replacement> replacements,
                              std::span<const ReleaseBody> history) {
    const ArchiveHeader& header = front.header();
    const std::uint64_t archive_size = archive.size();
    std::vector<SavedSlot> contents = recorded_contents(beside);
    std::vector<std::uint32_t> hashes = name_hashes(replacements);
    const std::size_t own = hashes.size();
    for (const SavedSlot& content : contents) {
        hashes.push_back(content.name_hash);
    }
    const std::vector<std::optional<FoundEntry>> found = IndexView(front.region()).find(hashes);

    PatchEvidence evidence;
    for (std::size_t i = 0; i < own; ++i) {
        if (!found[i]) {
            continue;
        }
        const FileEntry& entry = found[i]->entry;
        if (!slot_lies_inside(header, entry.offset, entry.size, archive_size)) {
            evidence.archive_whole = false;
            return evidence;
        }
        if (const std::optional<ReleaseBody> body =
                known_content(archive, header, entry, history)) {
            evidence.release =
                evidence.release ? std::max(*evidence.release, body->release) : body->release;
        }
        evidence.recorded_content =
            evidence.recorded_content ||
            !bodies_at_start(archive, entry.name_hash, header.data_pos + entry.offset, entry.size,
                             entry.key, history)
                 .empty();
        evidence.recorded_size =
            evidence.recorded_size || std::ranges::any_of(history, [&](const ReleaseBody& row) {
                return row.name_hash == entry.name_hash && row.length == entry.size;
            });
        contents.push_back({entry.name_hash, header.data_pos + entry.offset,
                            crypt_native(replacements[i].content, entry.key)});
    }
    for (const SavedSlot& content : contents) {
        const auto at = std::ranges::find(hashes, content.name_hash) - hashes.begin();
        const std::optional<FoundEntry>& entry = found[static_cast<std::size_t>(at)];
        evidence.recorded_size =
            evidence.recorded_size || (entry && entry->entry.size == content.bytes.size());
    }
    evidence.recorded_content = evidence.recorded_content || holds_any(archive, contents);
    evidence.sizes_changed = front_backup_shows_new_sizes(
        archive, front, beside.main, std::span(hashes).first(own), std::span(found).first(own));
    return evidence;
}

}  // namespace qd5
