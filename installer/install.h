#pragma once

#include <filesystem>

#include "patch/game_files.h"

namespace qd5 {

// Patches the archive `target_file` in place. True when the installation completed, false
// when it stopped at an expected failure (archive absent, foreign archive, payload too long
// for its slot, none of the payloads' entries in the archive), each reported on the console.
// Anything else throws. Nothing is written to the archive until every payload and the index have
// been checked.
bool install_patch(const std::filesystem::path& target_file = archive_name);

// The process entry's work: the banner, install_patch once on the archive locate_archive finds,
// any unexpected error reported, and the console held until Enter. Returns the exit status, always
// 0.
int run_installer();

}  // namespace qd5
