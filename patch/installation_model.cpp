/*
 * Collects, from a pair of backups and the archive, the bytes installations may have left:
 * contents in the slots, a rewritten header and the sizes in the index. The constructors do all
 * the gathering and reading; the other public methods only consult what was gathered. rebuild and
 * rebuild_changes walk the same two ranges, header then index, and have to be changed together.
 * The model keeps a reference to the BackupFront, which must therefore outlive it.
 */
#include "patch/installation_model.h"

#include <algorithm>

#include "base/errors.h"
#include "patch/installed.h"

namespace qd5 {

namespace {

// What the program itself would write, for a slot backup that recorded nothing. An installation
// that refuses writes nothing: then only the original bytes will do.
std::optional<std::vector<SavedSlot>> own_contents(const BackupFront& backup,
                                                   std::span<const Replacement> replacements,
                                                   std::uint64_t archive_size) {
    try {
        // The first entries of `found` are taken as those of the replacements, so the hashes
        // `backup` was read for must begin with the replacements' own, in their order.
        const ReplacementPlan plan =
            plan_replacements(backup.header, std::span(backup.found).first(replacements.size()),
                              archive_size, replacements);
        if (plan.refused) {
            return std::nullopt;
        }
        return contents_of(plan);
    } catch (const MalformedArchiveError&) {
        return std::nullopt;
    }
}

// The archive's `length` bytes at `position`, as stored.
SavedSlot read_content(File& archive, std::uint32_t name_hash, std::uint64_t position,
                       std::uint64_t length) {
    SavedSlot content{name_hash, position, Bytes(static_cast<std::size_t>(length))};
    archive.read_at(position, content.bytes);
    return content;
}

}  // namespace

InstallationModel::InstallationModel(const BackupFront& backup,
                                     std::span<const std::uint32_t> hashes, const SlotBackup& slots,
                                     std::span<const Replacement> replacements,
                                     std::span<const ReleaseBody> history, File& archive)
    : backup_(backup) {
    // A recorded list counts even when it is empty: any_ is then true without any content, and the
    // header and index are still rebuilt.
    if (slots.written) {
        // Taken by an installation about to write: its header and index at least.
        any_ = true;
        contents_ = *slots.written;
    } else if (auto own = own_contents(backup, replacements, archive.size())) {
        any_ = true;
        contents_ = std::move(*own);
    }
    header_ = stored_header(backup.header);
    for (const SavedSlot& content : contents_) {
        add_size_field(hashes, content.name_hash, content.bytes.size());
    }
    // An installation refuses a body longer than the slot: only those that fit count.
    for (const SavedSlot& slot : slots.slots) {
        // A slot record of another entry than those asked for: the slot records tell.
        if (std::ranges::find(hashes, slot.name_hash) == hashes.end() ||
            !record_of(backup, hashes, slot.name_hash)) {
            continue;
        }
        // In a saved slot of 1000 bytes a body of 900 adds its length as a possible size, and one
        // of 1200 adds nothing. The archive need not hold the body now for its size to count.
        const std::uint64_t room = slot.bytes.size();
        for (const ReleaseBody& row : history) {
            if (row.name_hash == slot.name_hash && row.length <= room) {
                any_ = true;
                add_size_field(hashes, row.name_hash, row.length);
            }
        }
        // The test at the top of the loop has established that this record exists, so it can be
        // dereferenced.
        const std::uint32_t key = record_of(backup, hashes, slot.name_hash)->entry.key;
        for (const ReleaseBody& body :
             bodies_at_start(archive, slot.name_hash, slot.position, room, key, history)) {
            // Kept as stored, still scrambled, because recorded contents are in that form and the
            // two are compared byte for byte.
            SavedSlot content = read_content(archive, slot.name_hash, slot.position, body.length);
            // Two rows of the history may describe the same body; the second finds the first one's
            // content here and adds nothing.
            if (std::ranges::find(contents_, content) == contents_.end()) {
                // The copy has to come before the move, which gives up the bytes of `content`.
                unrecorded_.push_back(content);
                contents_.push_back(std::move(content));
            }
        }
    }
}

InstallationModel::InstallationModel(const BackupFront& backup,
                                     std::span<const std::uint32_t> hashes)
    : backup_(backup), any_(true), header_(stored_header(backup.header)) {
    for (const std::uint32_t hash : hashes) {
        add_size_field(hashes, hash, std::nullopt);
    }
}

// `size` nullopt: any size.
void InstallationModel::add_size_field(std::span<const std::uint32_t> hashes,
                                       std::uint32_t name_hash, std::optional<std::uint64_t> size) {
    const std::optional<FoundEntry>& record = record_of(backup_, hashes, name_hash);
    if (!record) {
        return;  // its slot is not in this index: the slot records tell
    }
    const std::uint64_t position =
        backup_.header.dir_names_pos + size_field_offset(backup_.layout, record->record);
    // Keeps the fields sorted with one per position: with fields at 100 and 140, a new 120 goes
    // between them, while a second 100 adds its size to the field already there.
    auto field = std::ranges::lower_bound(size_fields_, position, {}, &SizeField::position);
    if (field == size_fields_.end() || field->position != position) {
        field = size_fields_.insert(field, {position, {}});
    }
    // Repeated sizes are kept, since may_hold only asks whether one of them matches.
    if (size) {
        field->sizes.push_back(*size);
    } else {
        field->any_size = true;
    }
}

void InstallationModel::rebuild(std::uint64_t start, std::span<std::uint8_t> bytes) const {
    if (!any_) {
        return;
    }
    const ArchiveHeader& header = backup_.header;
    // Does nothing for a window that starts at or after header_size. Bytes between the header and
    // the index are left as they came.
    for (std::uint64_t at = start; at < std::min(start + bytes.size(), header_size); ++at) {
        bytes[static_cast<std::size_t>(at - start)] = header_[static_cast<std::size_t>(at)];
    }
    // With the index at 1000, a window from 800 skips its first 200 bytes and starts at index
    // offset 0; a window from 1200 skips none and starts at offset 200.
    const std::uint64_t from = std::max<std::uint64_t>(start, header.dir_names_pos);
    if (from < start + bytes.size()) {
        rebuild_window(bytes.subspan(static_cast<std::size_t>(from - start)),
                       static_cast<std::size_t>(from - header.dir_names_pos), backup_.layout, {});
    }
}

bool InstallationModel::rebuild_changes(std::uint64_t start,
                                        std::span<const std::uint8_t> bytes) const {
    if (!any_) {
        return false;
    }
    const ArchiveHeader& header = backup_.header;
    const std::uint64_t header_end = std::min(start + bytes.size(), header_size);
    for (std::uint64_t at = start; at < header_end; ++at) {
        if (bytes[static_cast<std::size_t>(at - start)] != header_[static_cast<std::size_t>(at)]) {
            return true;
        }
    }
    const std::uint64_t from = std::max<std::uint64_t>(start, header.dir_names_pos);
    // The qualified name is needed: inside the class a plain rebuild_changes would find only the
    // member.
    return from < start + bytes.size() &&
           qd5::rebuild_changes(bytes.subspan(static_cast<std::size_t>(from - start)),
                                static_cast<std::size_t>(from - header.dir_names_pos),
                                backup_.layout, {});
}

bool InstallationModel::may_hold(const SizeField& field, std::uint64_t position,
                                 std::uint8_t value) {
    if (field.any_size) {
        return true;
    }
    // Sizes are stored lowest byte first: for 0x1234 the field's first byte is 0x34 and, at shift
    // 8, the next is 0x12. `position` must lie within the field's 8 bytes, as a shift of 64 or
    // more is undefined.
    const auto shift = 8 * (position - field.position);
    return std::ranges::any_of(field.sizes, [&](std::uint64_t size) {
        return static_cast<std::uint8_t>(size >> shift) == value;
    });
}

bool InstallationModel::content_holds(std::uint64_t position, std::uint8_t value) const {
    return std::ranges::any_of(contents_, [&](const SavedSlot& content) {
        // A content of 20 bytes at 500 covers 500 to 519. Comparing the distance with the length
        // avoids a sum of position and length that could overflow.
        return position >= content.position && position - content.position < content.bytes.size() &&
               content.bytes[static_cast<std::size_t>(position - content.position)] == value;
    });
}

}  // namespace qd5
