#pragma once
// Where the fuzz targets put the archives they hand to the library.

#include <filesystem>

namespace qd5::fuzz {

// A folder of this process's own, in memory where possible, made on first use and
// removed when the process exits normally. Parallel workers each get their own.
const std::filesystem::path& scratch_folder();
// Removes everything inside `folder`, leaving the folder itself.
void empty_folder(const std::filesystem::path& folder);

}  // namespace qd5::fuzz
