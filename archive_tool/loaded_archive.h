#pragma once
// An archive opened for reading, with its header and index parsed and its entries at hand.

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string>

#include "archive/header.h"
#include "archive/index.h"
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

// An archive's file with its signature tested and its header read, before anything is sized
// from the header.
struct ArchiveHead {
    File file;
    ArchiveHeader header;
};

// Throws MalformedArchiveError when the file does not start with the archive's signature, and
// whatever read_header throws for the rest.
ArchiveHead open_head(const std::filesystem::path& path);

// open_head's archive with its index read: whatever read_index throws besides.
LoadedArchive load_archive(const std::filesystem::path& path);

// The last record of `name_hash`, the one the game and the installer use; null when none.
const FileEntry* find_entry(const ArchiveIndex& index, std::uint32_t name_hash);
// The same, or NoSuchEntryError naming the archive at `path`.
const FileEntry& entry_named(const LoadedArchive& archive, const std::filesystem::path& path,
                             std::uint32_t name_hash);

// The entry's `size` bytes of content, unscrambled. Throws MalformedArchiveError when they
// do not all lie inside the file.
Bytes read_content(LoadedArchive& archive, const FileEntry& entry);

}  // namespace qd5::tool
