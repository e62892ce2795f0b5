#pragma once
// Files that must appear whole or not at all, such as the backups beside the archive.

#include <cstdint>
#include <filesystem>
#include <span>

namespace qd5 {

// Writes `data` to `path` + ".tmp", flushes it and renames it to `path`, which must not exist
// yet. A run cut off on the way leaves at most the temporary file, which the next run replaces.
void write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> data);

}  // namespace qd5
