#include "patch/release_history.h"

// Generated at configure time from the releases.tsv files this payload table knows.
#include "release_rows.h"

namespace qd5 {

namespace {

// A body listed twice would make "the release that first carried it" ambiguous.
consteval bool each_body_listed_once() {
    for (std::size_t i = 0; i < release_rows.size(); ++i) {
        for (std::size_t j = i + 1; j < release_rows.size(); ++j) {
            if (release_rows[i].name_hash == release_rows[j].name_hash &&
                release_rows[i].sha256 == release_rows[j].sha256) {
                return false;
            }
        }
    }
    return true;
}
static_assert(each_body_listed_once(), "a body is listed twice in the release history");

}  // namespace

std::span<const ReleaseBody> release_history() {
    return release_rows;
}

std::optional<ReleaseBody> known_content(File& archive, const ArchiveHeader& header,
                                         const FileEntry& entry) {
    return known_content(archive, header, entry, release_history());
}

}  // namespace qd5
