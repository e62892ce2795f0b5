#pragma once
// Writing over a file only where its bytes change. A run that finds its work done then writes
// nothing: no wear, and no window in which a power cut meets a write.

#include <cstdint>
#include <span>

#include "os/file.h"

namespace qd5 {

// Writes the stretches of `wanted` that differ from `now`, the file's bytes at `position`, in
// order of position; equal stretches shorter than a page between them are written along, as one
// write. The two must be of one size. Whether anything was written.
bool write_changed_bytes(File& file, std::uint64_t position, std::span<const std::uint8_t> wanted,
                         std::span<const std::uint8_t> now);

// Whether `file` holds `wanted` in every stretch that write_changed_bytes writes over `before`,
// read back from the file; the bytes it leaves are not read.
bool holds_changed_bytes(File& file, std::uint64_t position, std::span<const std::uint8_t> wanted,
                         std::span<const std::uint8_t> before);

}  // namespace qd5
