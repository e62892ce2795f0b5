#pragma once
// An archive opened, its signature tested, its header and front part read: where every program
// that looks into an archive starts.

#include <filesystem>
#include <optional>

#include "archive/archive_front.h"
#include "archive/header.h"
#include "archive/index.h"
#include "os/file.h"

namespace qd5 {

enum class ArchiveAccess { read, update };

struct OpenFront {
    File file;
    ArchiveFront front;
};

// nullopt when the file does not start with the archive's signature; whatever read_header and
// ArchiveFront::read throw for the rest. update opens it as File::open_for_update does: for writing
// where the player may write it.
std::optional<OpenFront> open_front(const std::filesystem::path& path, ArchiveAccess access);

struct OpenArchive {
    File file;
    ArchiveHeader header;
    ArchiveIndex index;
};

// open_front with the region parsed whole, for the tools that look at every entry.
std::optional<OpenArchive> open_archive(const std::filesystem::path& path, ArchiveAccess access);

}  // namespace qd5
