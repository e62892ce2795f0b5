#pragma once
// Whole files in one piece, through the file layer.

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/bytes.h"
#include "os/file.h"

namespace qd5 {

// Every byte of an open file; its size comes from the file itself, never from its contents.
Bytes read_all(File& file);
Bytes read_whole_file(const std::filesystem::path& path);
// Creates or truncates `path`, writes `data` and flushes it.
void write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> data);

}  // namespace qd5
