#pragma once
// Two releases of the patch: this build's, and a second one the tests build from
// tests/release2_payloads (the first body one line longer, the second one line shorter, the
// other two the same), so that upgrades, downgrades and either release's restore can be played.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "patch/replacement.h"

namespace qd5::test_support {

// The second release's installer and restore program: test variants, which run as the players'
// programs do while no fault plan is set.
std::filesystem::path release2_installer_program();
std::filesystem::path release2_restore_program();

// The second release's contents, in table order, read from the bodies copied beside the tests.
const std::vector<Replacement>& release2_replacements();

// The longer of the two releases' contents for table row `row`: what a slot must hold for both.
std::size_t largest_content_size(std::size_t row);

}  // namespace qd5::test_support
