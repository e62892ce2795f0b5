#pragma once
// An archive opened, its signature tested, its header and index read: where every program that
// looks into an archive starts.

#include <filesystem>
#include <optional>

#include "archive/file.h"
#include "archive/header.h"
#include "archive/index.h"

namespace qd5 {

struct OpenArchive {
    File file;
    ArchiveHeader header;
    ArchiveIndex index;
};

enum class ArchiveAccess { read, read_write };

// nullopt when the file does not start with the archive's signature; whatever read_header and
// read_index throw for the rest. read_write opens it as File::open_existing does.
std::optional<OpenArchive> open_archive(const std::filesystem::path& path, ArchiveAccess access);

}  // namespace qd5
