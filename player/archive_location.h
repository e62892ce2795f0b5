#pragma once
// The archive a player's run works on, and what the player is told about where it was looked for.

#include <filesystem>
#include <optional>

namespace qd5 {

// The archive as search_archive (player/game_folder.h) finds it for this process. Names the
// game folder when it is not the current one; when the archive is nowhere, says where it looked
// and returns nullopt.
std::optional<std::filesystem::path> locate_archive();

}  // namespace qd5
