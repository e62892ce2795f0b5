#pragma once
// The player's lines as player/ prints them, and whether a program's run printed them: the tests
// of runs take a message's text from its own function, so that only tests/player_lines_test.cpp
// spells any wording out.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "patch/payloads.h"
#include "tests/support/run_program.h"

namespace qd5::test_support {

// What `print` (a call of messages functions) writes to standard output.
std::string lines_of(const std::function<void()>& print);

// Whether the run's output holds `lines` (whole lines, as lines_of gives them) from the start of
// one of its lines on.
bool says(const ProgramRun& run, std::string_view lines);

// The summary of an installation that finds every row of the payload table: the first `written`
// rows written, the others found in place.
std::string installed(std::size_t written = PAYLOADS.size());

}  // namespace qd5::test_support
