/*
 * Runs the given function once under a handler for std::exception, then reaches the same closing
 * prompt whether it returned or threw one.
 */
#include "player/player_session.h"

#include <exception>

#include "os/console.h"
#include "player/error_report.h"
#include "player/messages.h"

namespace qd5 {

int run_player_session(const std::function<void()>& program, std::string_view activity) {
    try {
        program();
    } catch (const std::exception& error) {
        report_error(error, activity);
    }
    console::print_line("");
    console::prompt(messages::closing_prompt);
    return 0;
}

}  // namespace qd5
