#pragma once
// The header and index of an archive file, read the way the installer reads them.

#include <filesystem>
#include <optional>

#include "header.h"
#include "index.h"

namespace qd5::fuzz {

struct ArchiveFront {
    ArchiveHeader header;
    ArchiveIndex index;
};

// Nothing when the signature does not match; anything else wrong throws as the library does.
std::optional<ArchiveFront> read_archive_front(const std::filesystem::path& path);

}  // namespace qd5::fuzz
