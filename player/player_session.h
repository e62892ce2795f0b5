#pragma once
// How a player's program runs: once, with any unexpected error reported, and the console held
// until Enter so that a double-clicked window stays readable.

#include <functional>
#include <string_view>

namespace qd5 {

// Runs `program`, reports what it throws as an error during `activity` (messages::installing,
// messages::restoring), then prompts. Returns the exit status, always 0.
int run_player_session(const std::function<void()>& program, std::string_view activity);

}  // namespace qd5
