#pragma once
// What the player's messages print, for the tests that compare a program's run with it. Their
// wording is pinned once, in player_lines_test.cpp; every other test asks player/ for it, so a
// reworded message changes no test but that one.

#include <functional>
#include <string>

namespace qd5::test_support {

// What `print`, a call of the messages, writes on standard output.
std::string text_of(const std::function<void()>& print);

// The summary of an installation that wrote every row of the payload table.
void print_whole_installation_summary();

}  // namespace qd5::test_support
