#pragma once
// Files that must appear whole or not at all, such as the backups beside the archive.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "os/file.h"

namespace qd5 {

// Where write_file_atomically puts `path`'s bytes before they are whole: `path` + ".tmp".
std::filesystem::path temporary_path(std::filesystem::path path);

// Writes `data` to temporary_path(path), flushes it and renames it to `path`, which must not
// exist yet. When a write, flush or rename fails, the temporary file is removed before the error
// goes on; only a process killed on the way leaves it behind.
void write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> data);
// The same in place of the file at `path` (replace_file): readers find the old bytes or the new,
// never a mix, and so does a caller after a failure.
void replace_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> data);
// The same for contents too large to hold in memory: `write` fills the new temporary file, which
// is then flushed and moved over `path`.
void replace_file_atomically(const std::filesystem::path& path,
                             const std::function<void(File& file)>& write);

}  // namespace qd5
