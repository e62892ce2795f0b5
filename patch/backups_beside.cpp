#include "patch/backups_beside.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/errors.h"
#include "os/atomic_file.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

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

// The numbers that names with a kept ending in the archive's folder give, in order, each once.
std::vector<int> listed_kept_numbers(const fs::path& archive) {
    const fs::path folder = archive.parent_path().empty() ? fs::path(".") : archive.parent_path();
    std::error_code error;
    std::vector<int> numbers;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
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
    return numbers;
}

}  // namespace

bool BackupsBeside::any() const {
    return main.either_taken() || !kept.empty();
}

PairBeside look_at_pair(const BackupPair& pair) {
    return {{pair.front, look_at_name(pair.front)}, {pair.slots, look_at_name(pair.slots)}};
}

BackupsBeside look_beside(const fs::path& archive) {
    BackupsBeside beside;
    beside.main = look_at_pair(main_backups(archive));
    beside.temporaries = look_at_pair(
        {temporary_path(beside.main.front.path), temporary_path(beside.main.slots.path)});

    // A listed name of another file with a kept ending counts only when the kept name of that
    // number is really there (the names are the file system's to compare, without case on
    // Windows). So the numbers not listed may still be taken, and the free one is looked for.
    std::vector<std::pair<int, PairBeside>> looked;
    for (const int number : listed_kept_numbers(archive)) {
        looked.emplace_back(number, look_at_pair(kept_backups(archive, number)));
        if (looked.back().second.either_taken()) {
            beside.kept.push_back(looked.back().second);
        }
    }
    for (int number = 1;; ++number) {
        const auto listed = std::ranges::find(looked, number, &std::pair<int, PairBeside>::first);
        const PairBeside pair =
            listed != looked.end() ? listed->second : look_at_pair(kept_backups(archive, number));
        if (!pair.either_taken()) {
            beside.free_kept = pair.names();
            return beside;
        }
    }
}

}  // namespace qd5
