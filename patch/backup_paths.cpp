#include "patch/backup_paths.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "base/errors.h"
#include "os/file.h"

namespace qd5 {

namespace {

// The number a kept name's ending gives: 1 for ".old", N for ".oldN". Nothing for other names.
std::optional<int> kept_number(std::string_view name) {
    const std::size_t suffix = name.rfind(kept_backup_suffix);
    if (suffix == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(suffix + kept_backup_suffix.size());
    if (digits.empty()) {
        return 1;
    }
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 2) {
        return std::nullopt;
    }
    return number;
}

bool either_exists(const BackupPair& pair) {
    return path_exists(pair.front) || path_exists(pair.slots);
}

}  // namespace

std::vector<BackupPair> kept_pairs(const std::filesystem::path& archive) {
    const std::filesystem::path folder =
        archive.parent_path().empty() ? std::filesystem::path(".") : archive.parent_path();
    std::error_code error;
    std::vector<int> numbers;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::u8string name = entry->path().filename().u8string();
        if (const auto number = kept_number(
                std::string_view(reinterpret_cast<const char*>(name.data()), name.size()))) {
            numbers.push_back(*number);
        }
    }
    if (error) {
        throw IoError(
            "cannot list the folder for kept backups: " + error.message(),
            error == std::errc::permission_denied ? IoProblem::access_denied : IoProblem::other,
            error.value(), folder);
    }
    std::ranges::sort(numbers);
    const auto [duplicates_begin, duplicates_end] = std::ranges::unique(numbers);
    numbers.erase(duplicates_begin, duplicates_end);

    // A listed name of another file with a kept ending counts only when the kept name of that
    // number is really there (the names are the file system's to compare, without case on
    // Windows).
    std::vector<BackupPair> pairs;
    for (const int number : numbers) {
        BackupPair pair = kept_backups(archive, number);
        if (either_exists(pair)) {
            pairs.push_back(std::move(pair));
        }
    }
    return pairs;
}

BackupPair free_kept_pair(const std::filesystem::path& archive) {
    for (int number = 1;; ++number) {
        BackupPair pair = kept_backups(archive, number);
        if (!either_exists(pair)) {
            return pair;
        }
    }
}

}  // namespace qd5
