/*
 * Looks for an archive by name in the current folder, then in the program's own folder, and
 * reports the folders searched along with any find. Both are brought to one normal form first, so
 * that a folder playing both parts is searched and listed once. If neither has it, the result also
 * tells whether the program runs from under the temp folder.
 */
#include "archive/game_folder.h"

#include <algorithm>
#include <system_error>

#include "archive/file.h"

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
    // "a/b/" has an empty file name, so its parent "a/b" is taken; a bare root stays as it is.
    return resolved.has_filename() || !resolved.has_relative_path() ? resolved
                                                                    : resolved.parent_path();
}

// Compares whole path components: /tmp/a/b lies under /tmp/a, but /tmp/ab does not. A folder lies
// under itself.
bool lies_under(const fs::path& inner, const fs::path& outer) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first ==
           outer.end();
}

}  // namespace

ProgramPlace this_program_place() {
    return {fs::current_path(), program_folder(), temp_folder()};
}

ArchiveSearch search_archive(std::string_view archive_name, const ProgramPlace& place) {
    ArchiveSearch search;
    const fs::path current = normal_form(place.current_folder);
    search.folders_searched.push_back(current);
    // Anything by that name counts: opening it then says what is wrong with it.
    if (path_exists(current / archive_name)) {
        // Stays relative, so it holds only while the current folder does not change.
        search.archive = fs::path(archive_name);
        return search;
    }
    if (place.program_folder.empty()) {
        return search;
    }
    const fs::path program = normal_form(place.program_folder);
    if (program != current) {
        search.folders_searched.push_back(program);
        if (path_exists(program / archive_name)) {
            search.archive = program / archive_name;
            return search;
        }
    }
    search.run_from_temp_folder =
        !place.temp_folder.empty() && lies_under(program, normal_form(place.temp_folder));
    return search;
}

}  // namespace qd5
