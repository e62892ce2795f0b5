#pragma once
// The report of an unexpected error: what happened and what to do, for the player, on
// standard output; the error's kind and origin, for a maintainer, on standard error.

#include <exception>
#include <string_view>

namespace qd5 {

// `activity` names what was under way (messages::installing, messages::restoring). The advice
// follows the error's remedy.
void report_error(const std::exception& error, std::string_view activity);

}  // namespace qd5
