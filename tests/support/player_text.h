#pragma once
// The player's lines as player/ prints them, and whether a program's run printed them. Their
// wording is pinned once, in player_lines_test.cpp; every other test asks player/ for it, so a
// reworded message changes no test but that one.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "patch/payloads.h"
#include "tests/support/run_program.h"

namespace qd5::test_support {

// What `print`, a call of the messages, writes on standard output.
std::string text_of(const std::function<void()>& print);

// Whether the run's output holds `lines` (whole lines, as text_of gives them) from the start of
// one of its lines on.
bool says(const ProgramRun& run, std::string_view lines);

// The summary of an installation that finds every row of the payload table: the first `written`
// rows written, the others found in place.
void print_installation_summary(std::size_t written = PAYLOADS.size());
std::string installed(std::size_t written = PAYLOADS.size());

}  // namespace qd5::test_support
