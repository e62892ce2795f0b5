#pragma once
// An archive opened for reading, with its header and front part read and its entries at hand.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>

#include "archive/header.h"
#include "archive/index.h"
#include "archive/index_region.h"
#include "archive/open_archive.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "os/file.h"

namespace qd5::tool {

// The archive is fine; it just has no entry of the name hash asked for.
class NoSuchEntryError : public Error {
  public:
    explicit NoSuchEntryError(const std::string& message,
                              std::source_location where = std::source_location::current())
        : Error("no such entry", message, where) {}
};

using LoadedArchive = OpenArchive;

// open_head's archive, for reading. Throws MalformedArchiveError when the file does not start
// with the archive's signature, and whatever read_header throws for the rest.
OpenHead open_head(const std::filesystem::path& path);

// open_archive's archive, for reading, or open_head's error: whatever ArchiveFront::read and
// IndexView throw besides.
LoadedArchive load_archive(const std::filesystem::path& path);

// The last record of `name_hash`, the one the game and the installer use; nullopt when none.
std::optional<FileEntry> find_entry(const IndexView& index, std::uint32_t name_hash);
// The same, or NoSuchEntryError naming the archive at `path`.
FileEntry entry_named(const LoadedArchive& archive, const std::filesystem::path& path,
                      std::uint32_t name_hash);

// The entry's `size` bytes of content, unscrambled. Throws MalformedArchiveError when they
// do not all lie inside the file.
Bytes read_content(LoadedArchive& archive, const FileEntry& entry);

}  // namespace qd5::tool
