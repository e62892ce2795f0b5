/*
 * Opens an archive in three stages, each built on the one before: the file with its header, then
 * the front part, then the located blocks. A signature that does not match comes back as nullopt
 * through every stage, while other failures leave as exceptions.
 */
#include "archive/open_archive.h"

namespace qd5 {

std::optional<OpenHead> open_head(const std::filesystem::path& path, ArchiveAccess access) {
    File file = access == ArchiveAccess::update ? File::open_for_update(path)
                                                : File::open_for_reading(path);
    if (!check_signature(file)) {
        return std::nullopt;
    }
    const ArchiveHeader header = read_header(file);
    return OpenHead{std::move(file), header};
}

std::optional<OpenFront> open_front(const std::filesystem::path& path, ArchiveAccess access) {
    std::optional<OpenHead> head = open_head(path, access);
    if (!head) {
        return std::nullopt;
    }
    ArchiveFront front = ArchiveFront::read(head->file, head->header);
    return OpenFront{std::move(head->file), std::move(front)};
}

std::optional<OpenArchive> open_archive(const std::filesystem::path& path, ArchiveAccess access) {
    std::optional<OpenFront> opened = open_front(path, access);
    if (!opened) {
        return std::nullopt;
    }
    // Made while opened still holds the front, since the next line moves it out.
    const IndexView index(opened->front.region());
    return OpenArchive{std::move(opened->file), std::move(opened->front), index};
}

}  // namespace qd5
