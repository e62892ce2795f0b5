/*
 * Tries up to three folders in a fixed order and stops at the first that holds something with the
 * archive's name. Paths are normalised first, since the check for repeats and the temporary-folder
 * test both compare them.
 */
#include "player/game_folder.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "os/file.h"

namespace qd5 {

namespace fs = std::filesystem;

namespace {

// Absolute, without "..", links resolved where they exist, and no trailing separator.
fs::path normal_form(const fs::path& folder) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(folder, error);
    if (error) {
        resolved = fs::absolute(folder, error).lexically_normal();
    }
    // "D:/game/" has no file name and becomes "D:/game"; a bare root such as "D:/" has no relative
    // part either and is kept.
    return resolved.has_filename() || !resolved.has_relative_path() ? resolved
                                                                    : resolved.parent_path();
}

// Compares whole path components, so "C:/Temp2" does not lie under "C:/Temp"; a folder counts as
// lying under itself.
bool lies_under(const fs::path& inner, const fs::path& outer) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first ==
           outer.end();
}

}  // namespace

ArchiveSearch search_archive(std::string_view archive_name, const ProgramPlace& place) {
    std::vector<std::pair<fs::path, ArchiveFolder>> folders{
        {normal_form(place.current_folder), ArchiveFolder::current_folder}};
    fs::path program;
    if (!place.program_folder.empty()) {
        program = normal_form(place.program_folder);
        folders.emplace_back(program, ArchiveFolder::program_folder);
        folders.emplace_back(program.parent_path(), ArchiveFolder::above_program_folder);
    }

    ArchiveSearch search;
    for (const auto& [folder, kind] : folders) {
        // Folders often coincide: the program may sit in the current folder, and a root is its own
        // parent. The earlier kind wins.
        if (std::ranges::find(search.folders_searched, folder) != search.folders_searched.end()) {
            continue;
        }
        search.folders_searched.push_back(folder);
        // Anything by that name counts: opening it then says what is wrong with it.
        if (path_exists(folder / archive_name)) {
            search.archive = kind == ArchiveFolder::current_folder ? fs::path(archive_name)
                                                                   : folder / archive_name;
            search.found_in = kind;
            return search;
        }
    }
    // Reached only when nothing was found, so a successful search leaves the flag false.
    search.run_from_temp_folder = !program.empty() && !place.temp_folder.empty() &&
                                  lies_under(program, normal_form(place.temp_folder));
    return search;
}

}  // namespace qd5
