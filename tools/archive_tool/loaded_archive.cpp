/*
 * Opens an archive, finds entries by name hash and returns their decrypted content. load_archive
 * verifies the signature, then parses the header, which read_index needs to parse the index. The
 * result keeps the file open, because read_content goes back to it for each entry's bytes.
 */
#include "loaded_archive.h"

#include <string>

#include "crypt.h"
#include "errors.h"
#include "slot_backup.h"

namespace qd5::tool {

LoadedArchive load_archive(const std::filesystem::path& path) {
    File file = File::open_for_reading(path);
    if (!check_signature(file)) {
        throw MalformedArchiveError(display_name(path) +
                                    " is not a qd5 archive: its first 4 bytes do not unscramble "
                                    "to \"bin.\"");
    }
    const std::uint64_t file_size = file.size();
    const ArchiveHeader header = read_header(file);
    ArchiveIndex index = read_index(file, header);
    return LoadedArchive{std::move(file), file_size, header, std::move(index)};
}

// Searches backwards, so the last duplicate wins: with equal hashes at positions 0 and 2, position
// 2 is returned. The pointer refers into index.files; null means no match.
const FileEntry* find_entry(const ArchiveIndex& index, std::uint32_t name_hash) {
    for (auto entry = index.files.rbegin(); entry != index.files.rend(); ++entry) {
        if (entry->name_hash == name_hash) {
            return &*entry;
        }
    }
    return nullptr;
}

Bytes read_content(LoadedArchive& archive, const FileEntry& entry) {
    // slot_in_file clips the slot to the file, so nothing is read or allocated past its end.
    const auto slot = save_slot(archive.file, archive.header, entry);
    const std::uint64_t present = slot ? slot->bytes.size() : 0;
    // A clipped slot is rejected before decryption: an entry claiming 100 bytes with 60 left
    // throws. A zero-size entry without a slot passes and yields empty Bytes.
    if (present != entry.size) {
        throw MalformedArchiveError("entry " + std::to_string(entry.name_hash) +
                                    " at data offset " + std::to_string(entry.offset) + " claims " +
                                    std::to_string(entry.size) + " bytes, but the file of " +
                                    std::to_string(archive.file_size) + " bytes holds only " +
                                    std::to_string(present) + " of them");
    }
    return slot ? crypt_native(slot->bytes, entry.key) : Bytes{};
}

}  // namespace qd5::tool
