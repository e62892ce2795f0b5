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

// A symbolic link by the archive's name that points where nothing is.
struct BrokenArchiveLink {
    std::filesystem::path link;    // in the folder it was found in
    std::filesystem::path target;  // absolute
};

struct ArchiveSearch {
    // The archive found: the bare name in the current folder, else its path in the folder it
    // was found in, which is then the game folder for everything, backups included.
    std::optional<std::filesystem::path> archive;
    ArchiveFolder found_in = ArchiveFolder::current_folder;  // when found
    std::vector<std::filesystem::path> folders_searched;     // in order, each once
    // What the searched folders tell when the archive is nowhere. A link to nothing by its name
    // ends the search there: that folder was meant to hold it.
    std::optional<BrokenArchiveLink> broken_link;
    // The first folder searched that holds the game's program: the game folder, whose archive is
    // gone.
    std::optional<std::filesystem::path> game_folder_without_archive;
    // The program lies in a zip viewer's extraction folder: started from inside a zip, whose
    // viewer extracted it alone.
    bool run_from_zip_viewer = false;
};

ArchiveSearch search_archive(std::string_view archive_name, const ProgramPlace& place);

// Whether `program_folder`, or a folder it lies in, under `temp_folder` is named the way a zip
// viewer names the folder it extracts an opened file into. Both paths absolute and normal.
bool lies_in_zip_viewer_folder(const std::filesystem::path& program_folder,
                               const std::filesystem::path& temp_folder);

}  // namespace qd5
