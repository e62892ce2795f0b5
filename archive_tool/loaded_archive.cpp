/*
 * Puts the archive library behind calls that give a value or throw, so a command can go from a
 * path to an archive, from a name hash to a record and from a record to its content. An optional
 * left empty by the library becomes an error that names the file. Content is checked against the
 * record's size before it is unscrambled.
 */
#include "archive_tool/loaded_archive.h"

#include <string>

#include "archive/crypt.h"
#include "base/errors.h"
#include "patch/slot_backup.h"

namespace qd5::tool {

namespace {

MalformedArchiveError not_an_archive(const std::filesystem::path& path) {
    return MalformedArchiveError(display_name(path) +
                                 " is not a qd5 archive: its first 4 bytes do not unscramble "
                                 "to \"bin.\"");
}

}  // namespace

OpenHead open_head(const std::filesystem::path& path) {
    // The qualifier picks the library's two-argument function rather than this one of the same
    // name.
    std::optional<OpenHead> head = qd5::open_head(path, ArchiveAccess::read);
    if (!head) {
        throw not_an_archive(path);
    }
    return std::move(*head);
}

LoadedArchive load_archive(const std::filesystem::path& path) {
    std::optional<OpenArchive> archive = open_archive(path, ArchiveAccess::read);
    if (!archive) {
        throw not_an_archive(path);
    }
    return std::move(*archive);
}

std::optional<FileEntry> find_entry(const IndexView& index, std::uint32_t name_hash) {
    // The index looks up a span of hashes at once; this passes one and takes the one answer at the
    // front.
    const std::optional<FoundEntry> found = index.find(std::span(&name_hash, 1)).front();
    return found ? std::optional(found->entry) : std::nullopt;
}

FileEntry entry_named(const LoadedArchive& archive, const std::filesystem::path& path,
                      std::uint32_t name_hash) {
    const std::optional<FileEntry> entry = find_entry(archive.index, name_hash);
    if (!entry) {
        throw NoSuchEntryError(display_name(path) + " has no entry with name hash " +
                               std::to_string(name_hash));
    }
    return *entry;
}

Bytes read_content(LoadedArchive& archive, const FileEntry& entry) {
    // slot_in_file clips the slot to the file, so nothing is read or allocated past its end.
    const auto slot = save_slot(archive.file, archive.header(), entry);
    // No slot counts as 0 bytes: a record of size 0 then gives empty content, while one of size 10
    // throws.
    const std::uint64_t present = slot ? slot->bytes.size() : 0;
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
