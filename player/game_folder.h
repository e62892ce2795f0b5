#pragma once
// Where a player's run finds the archive: in the current folder, as always, or else beside the
// program's own file, since a shortcut or "Run as administrator" starts it in another folder, or
// else one folder above it, where the players' zip extracted inside the game folder puts it.
// Never further: a game folder found by wandering would surprise the player.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "os/program_place.h"

namespace qd5 {

// The folders searched, in this order.
enum class ArchiveFolder { current_folder, program_folder, above_program_folder };

struct ArchiveSearch {
    // The archive found: the bare name in the current folder, else its path in the folder it
    // was found in, which is then the game folder for everything, backups included.
    std::optional<std::filesystem::path> archive;
    ArchiveFolder found_in = ArchiveFolder::current_folder;  // when found
    std::vector<std::filesystem::path> folders_searched;     // in order, each once
    // The program lies under the temporary folder: started from inside a zip, whose viewer
    // extracted it alone.
    bool run_from_temp_folder = false;
};

ArchiveSearch search_archive(std::string_view archive_name, const ProgramPlace& place);

}  // namespace qd5
