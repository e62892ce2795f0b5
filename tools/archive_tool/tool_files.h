#pragma once
// Whole files in and out for qd5_archive: an input read in one piece, an output written to a
// file named by -o or, without one, to standard output.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "bytes.h"

namespace qd5::tool {

// The whole file; its size comes from the file itself, so nothing is sized from its contents.
Bytes read_whole_file(const std::filesystem::path& path);
// Creates or truncates `path` and writes `data`; without a path, to standard output.
void write_output(std::span<const std::uint8_t> data,
                  const std::optional<std::filesystem::path>& path);

}  // namespace qd5::tool
