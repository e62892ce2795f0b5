#pragma once
// An archive opened, its signature tested, its header and front part read: where every program
// that looks into an archive starts.

#include <filesystem>
#include <optional>

#include "archive/archive_front.h"
#include "archive/header.h"
#include "archive/index_region.h"
#include "os/file.h"

namespace qd5 {

enum class ArchiveAccess { read, update };

struct OpenHead {
    File file;
    ArchiveHeader header;
};

// nullopt when the file does not start with the archive's signature; whatever read_header throws
// for the rest. Nothing is sized from the header yet. update opens it as File::open_for_update
// does: for writing where the player may write it.
std::optional<OpenHead> open_head(const std::filesystem::path& path, ArchiveAccess access);

struct OpenFront {
    File file;
    ArchiveFront front;
};

// open_head with the front part read: whatever ArchiveFront::read throws besides.
std::optional<OpenFront> open_front(const std::filesystem::path& path, ArchiveAccess access);

struct OpenArchive {
    File file;
    ArchiveFront front;
    IndexView index;  // over front's region, which stays where it is when the two move

    const ArchiveHeader& header() const { return front.header(); }
};

// open_front with its blocks located (IndexView's errors), for the tools that look at entries.
std::optional<OpenArchive> open_archive(const std::filesystem::path& path, ArchiveAccess access);

}  // namespace qd5
