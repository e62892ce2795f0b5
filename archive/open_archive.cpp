#include "archive/open_archive.h"

namespace qd5 {

std::optional<OpenArchive> open_archive(const std::filesystem::path& path, ArchiveAccess access) {
    File file = access == ArchiveAccess::read_write ? File::open_existing(path)
                                                    : File::open_for_reading(path);
    if (!check_signature(file)) {
        return std::nullopt;
    }
    const ArchiveHeader header = read_header(file);
    ArchiveIndex index = read_index(file, header);
    return OpenArchive{std::move(file), header, std::move(index)};
}

}  // namespace qd5
