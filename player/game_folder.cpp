#include "player/game_folder.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "os/file.h"
#include "patch/game_files.h"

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

// ASCII only, as Windows folds the names below.
std::string lower_case(const fs::path& folder) {
    const std::u8string name = folder.filename().u8string();
    std::string text(name.begin(), name.end());
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The length of `text`'s start made of characters `in_class` accepts.
template <class InClass>
std::size_t leading(std::string_view text, InClass in_class) {
    return static_cast<std::size_t>(
        std::ranges::find_if_not(text, [&](unsigned char c) { return in_class(c) != 0; }) -
        text.begin());
}

// The extraction folders of the zip viewers most players have, named as their makers name them:
// Windows Explorer's "Temp<n>_<zip's name>.zip", 7-Zip's "7z" followed by letters and digits
// ("7zO3A1C2B4D" for a file opened, "7zE..." for one dragged out), and WinRAR's "Rar$EX..."
// (opened) and "Rar$DI..." (dragged out). Windows compares names without regard to case, and so
// does this.
bool is_zip_viewer_folder_name(const fs::path& folder) {
    const std::string name = lower_case(folder);
    std::string_view text(name);
    if (text.starts_with("7z")) {
        text.remove_prefix(2);
        return !text.empty() &&
               leading(text, [](unsigned char c) { return std::isalnum(c); }) == text.size();
    }
    if (text.starts_with("rar$ex") || text.starts_with("rar$di")) {
        return true;
    }
    if (!text.starts_with("temp") || !text.ends_with(".zip")) {
        return false;
    }
    text.remove_prefix(4);
    const std::size_t digits = leading(text, [](unsigned char c) { return std::isdigit(c); });
    // At least one digit, the underscore, and a name before ".zip".
    return digits > 0 && text.size() > digits + 1 + 4 && text[digits] == '_';
}

}  // namespace

bool lies_in_zip_viewer_folder(const fs::path& program_folder, const fs::path& temp_folder) {
    const auto [temp_end, program_at] = std::ranges::mismatch(temp_folder, program_folder);
    if (temp_end != temp_folder.end()) {
        return false;
    }
    return std::any_of(program_at, program_folder.end(), is_zip_viewer_folder_name);
}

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
        if (std::ranges::find(search.folders_searched, folder) != search.folders_searched.end()) {
            continue;
        }
        search.folders_searched.push_back(folder);
        const fs::path candidate = folder / archive_name;
        if (std::optional<fs::path> target = broken_link_target(candidate)) {
            search.broken_link = BrokenArchiveLink{candidate, std::move(*target)};
            return search;
        }
        // Anything else by that name counts: opening it then says what is wrong with it.
        if (path_exists(candidate)) {
            search.archive =
                kind == ArchiveFolder::current_folder ? fs::path(archive_name) : candidate;
            search.found_in = kind;
            return search;
        }
    }
    const auto game_folder = std::ranges::find_if(
        search.folders_searched, [](const fs::path& f) { return is_file(f / game_program_name); });
    if (game_folder != search.folders_searched.end()) {
        search.game_folder_without_archive = *game_folder;
    }
    search.run_from_zip_viewer = !program.empty() && !place.temp_folder.empty() &&
                                 lies_in_zip_viewer_folder(program, normal_form(place.temp_folder));
    return search;
}

}  // namespace qd5
