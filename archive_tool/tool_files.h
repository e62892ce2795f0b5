#pragma once
// Outputs of qd5_archive: to a file named by -o or, without one, to standard output. Inputs are
// read whole with archive/whole_file.h.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "archive/bytes.h"

namespace qd5::tool {

// Creates or truncates `path` and writes `data`; without a path, to standard output.
void write_output(std::span<const std::uint8_t> data,
                  const std::optional<std::filesystem::path>& path);

}  // namespace qd5::tool
