/*
 * Runs the folder search for this process and reports its outcome to the player: silent when the
 * archive is in the current folder, otherwise with a notice.
 */
#include "player/archive_location.h"

#include "player/game_folder.h"
#include "player/messages.h"

namespace qd5 {

std::optional<std::filesystem::path> locate_archive() {
    const ArchiveSearch search = search_archive(archive_name, this_program_place());
    if (!search.archive) {
        messages::print_archive_not_found(search);
    } else if (search.found_in != ArchiveFolder::current_folder) {
        messages::print_game_folder(search.archive->parent_path(), search.found_in);
    }
    return search.archive;
}

}  // namespace qd5
