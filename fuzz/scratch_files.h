#pragma once
// Where the fuzz targets put the archives they hand to the library, and whole-file I/O through
// the library's own file layer.

#include <filesystem>
#include <span>

#include "bytes.h"

namespace qd5::fuzz {

// A folder of this process's own, in memory where possible, made on first use and
// removed when the process exits normally. Parallel workers each get their own.
const std::filesystem::path& scratch_folder();
// Removes everything inside `folder`, leaving the folder itself.
void empty_folder(const std::filesystem::path& folder);

void write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> data);
Bytes read_whole_file(const std::filesystem::path& path);

}  // namespace qd5::fuzz
