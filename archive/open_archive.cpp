#include "archive/open_archive.h"

namespace qd5 {

std::optional<OpenFront> open_front(const std::filesystem::path& path, ArchiveAccess access) {
    File file = access == ArchiveAccess::update ? File::open_for_update(path)
                                                : File::open_for_reading(path);
    if (!check_signature(file)) {
        return std::nullopt;
    }
    ArchiveFront front = ArchiveFront::read(file, read_header(file));
    return OpenFront{std::move(file), std::move(front)};
}

std::optional<OpenArchive> open_archive(const std::filesystem::path& path, ArchiveAccess access) {
    std::optional<OpenFront> opened = open_front(path, access);
    if (!opened) {
        return std::nullopt;
    }
    ArchiveIndex index = parse_index(opened->front.region());
    return OpenArchive{std::move(opened->file), opened->front.header(), std::move(index)};
}

}  // namespace qd5
