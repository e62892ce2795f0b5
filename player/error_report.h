#pragma once
// The report of an unexpected error: what happened and what to do, for the player, on
// standard output; for a maintainer, one line on standard error: the error's kind, the place in
// our code that raised it (file:line) and its message (for a failed system call: what failed,
// the file, the system's text and code).

#include <exception>
#include <string_view>

namespace qd5 {

// `activity` names what was under way (messages::installing, messages::restoring). The advice
// follows the error's remedy.
void report_error(const std::exception& error, std::string_view activity);

}  // namespace qd5
