#pragma once
// Three releases of the patch: this build's (1), and two the tests build, so that upgrades,
// downgrades and any release's restore can be played. The second (tests/release2_payloads) has
// the first body one line longer and the second one line shorter, the other two the same; the
// third (tests/release3_payloads) has every body shorter than either. Each knows the releases
// before it.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "patch/replacement.h"

namespace qd5::test_support {

inline constexpr int release_count = 3;

// Release `release`'s installer, restore program and qd5_archive: for 1 the players' programs
// (this build's qd5_archive), for the others test variants, which run as the players' programs
// do while no fault plan is set.
std::filesystem::path installer_of_release(int release);
std::filesystem::path restore_program_of_release(int release);
std::filesystem::path archive_tool_of_release(int release);

// Release `release`'s contents, in table order; the later releases' read from the bodies copied
// beside the tests.
const std::vector<Replacement>& replacements_of_release(int release);

// The second release's programs and contents.
inline std::filesystem::path release2_installer_program() {
    return installer_of_release(2);
}
inline std::filesystem::path release2_restore_program() {
    return restore_program_of_release(2);
}
inline const std::vector<Replacement>& release2_replacements() {
    return replacements_of_release(2);
}

// The longest of the releases' contents for table row `row`: what a slot must hold for all.
std::size_t largest_content_size(std::size_t row);

}  // namespace qd5::test_support
