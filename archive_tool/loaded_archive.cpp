/*
 * Turns a path into an open file with its header and index parsed, then finds entries and reads
 * their content. The stages build on each other: the signature is tested before the header is
 * read, and the header is needed to read the index. Failures are thrown, except that find_entry
 * returns null and leaves the decision to its caller. The entries handed out point into the
 * archive's own index, so they last no longer than that archive.
 */
#include "archive_tool/loaded_archive.h"

#include <string>

#include "archive/crypt.h"
#include "base/errors.h"
#include "patch/slot_backup.h"

namespace qd5::tool {

ArchiveHead open_head(const std::filesystem::path& path) {
    File file = File::open_for_reading(path);
    if (!check_signature(file)) {
        throw MalformedArchiveError(display_name(path) +
                                    " is not a qd5 archive: its first 4 bytes do not unscramble "
                                    "to \"bin.\"");
    }
    const ArchiveHeader header = read_header(file);
    return ArchiveHead{std::move(file), header};
}

LoadedArchive load_archive(const std::filesystem::path& path) {
    ArchiveHead head = open_head(path);
    // The index has to be read before the next line moves the file out of `head`.
    ArchiveIndex index = read_index(head.file, head.header);
    return LoadedArchive{std::move(head.file), head.header, std::move(index)};
}

const FileEntry* find_entry(const ArchiveIndex& index, std::uint32_t name_hash) {
    const std::optional<std::size_t> record = last_entry(index, name_hash);
    // The test asks whether a position was found, not whether it is nonzero, so record 0 counts as
    // a match.
    return record ? &index.files[*record] : nullptr;
}

const FileEntry& entry_named(const LoadedArchive& archive, const std::filesystem::path& path,
                             std::uint32_t name_hash) {
    const FileEntry* entry = find_entry(archive.index, name_hash);
    if (entry == nullptr) {
        throw NoSuchEntryError(display_name(path) + " has no entry with name hash " +
                               std::to_string(name_hash));
    }
    return *entry;
}

Bytes read_content(LoadedArchive& archive, const FileEntry& entry) {
    // slot_in_file clips the slot to the file, so nothing is read or allocated past its end.
    const auto slot = save_slot(archive.file, archive.header, entry);
    const std::uint64_t present = slot ? slot->bytes.size() : 0;
    // An entry that claims 100 bytes with 60 left in the file is refused, not returned short. No
    // slot counts as 0 bytes, so an entry of size 0 passes and yields empty content.
    if (present != entry.size) {
        throw MalformedArchiveError("entry " + std::to_string(entry.name_hash) +
                                    " at data offset " + std::to_string(entry.offset) + " claims " +
                                    std::to_string(entry.size) + " bytes, but the file of " +
                                    std::to_string(archive.file.size()) + " bytes holds only " +
                                    std::to_string(present) + " of them");
    }
    return slot ? crypt_native(slot->bytes, entry.key) : Bytes{};
}

}  // namespace qd5::tool
