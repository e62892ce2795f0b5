#pragma once
// One fuzz input as a game folder: the archive and, when present, its two backups. Laid out as
//   u32 archive length, archive, u32 front-backup length (0xFFFFFFFF: absent), front backup,
//   one byte (0: no slot backup), slot backup (the rest).
// Lengths past the end are cut to what is there, so every input is some folder.

#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.h"

namespace qd5::fuzz {

struct FolderInput {
    Bytes archive;
    std::optional<Bytes> front_backup;
    std::optional<Bytes> slot_backup;
};

FolderInput split_input(std::span<const std::uint8_t> input);
Bytes join_input(const FolderInput& folder);

}  // namespace qd5::fuzz
