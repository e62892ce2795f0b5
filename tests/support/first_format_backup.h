#pragma once
// Slot backups as the first release wrote them, which this build's writer no longer does.

#include <filesystem>

namespace qd5::test_support {

// Rewrites the slot backup at `slots_file` in the first format: no written count, no record of
// what was written.
void rewrite_in_the_first_format(const std::filesystem::path& slots_file);

}  // namespace qd5::test_support
