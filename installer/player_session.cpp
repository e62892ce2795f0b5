/*
 * Runs a program for someone at a console, reports any std::exception it throws, then prompts
 * before returning 0 either way.
 */
#include "player_session.h"

#include <exception>

#include "console.h"
#include "error_report.h"

namespace qd5 {

int run_player_session(const std::function<void()>& program, std::string_view activity) {
    try {
        program();
    } catch (const std::exception& error) {
        report_error(error, activity);
    }
    console::print_line("");
    console::prompt("按回车键退出...");
    return 0;
}

}  // namespace qd5
