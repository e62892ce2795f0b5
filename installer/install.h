#pragma once

#include <filesystem>

namespace qd5 {

// Patches the archive `target_file` in place. True when the installation completed, false
// when it stopped at an expected failure (archive absent, foreign archive, payload too long
// for its slot), each reported on the console. Anything else throws. Nothing is written to
// the archive until every payload and the index have been checked.
bool install_patch(const std::filesystem::path& target_file = "qd5_data_jp.bin");

}  // namespace qd5
