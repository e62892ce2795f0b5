/*
 * Checks the signature before reading anything else, then reads the header first because the index
 * is read with its help.
 */
#include "archive_front.h"

#include "file.h"

namespace qd5::fuzz {

std::optional<ArchiveFront> read_archive_front(const std::filesystem::path& path) {
    File archive = File::open_existing(path);
    if (!check_signature(archive)) {
        return std::nullopt;
    }
    ArchiveFront front;
    front.header = read_header(archive);
    front.index = read_index(archive, front.header);
    return front;
}

}  // namespace qd5::fuzz
