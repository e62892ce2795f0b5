/*
 * Captures the text of the player's messages and looks for such text in a program's output, at the
 * start of a line only.
 */
#include "tests/support/player_lines.h"

#include <algorithm>
#include <vector>

#include "player/messages.h"
#include "tests/support/printed.h"

namespace qd5::test_support {

std::string lines_of(const std::function<void()>& print) {
    return printed_by(print).output;
}

bool says(const ProgramRun& run, std::string_view lines) {
    const std::string_view output = run.output;
    // Looking for "b\n" in "ab\nb\n" passes over the match at 1, which follows an "a", and accepts
    // the one at 3.
    for (std::size_t at = output.find(lines); at != std::string_view::npos;
         at = output.find(lines, at + 1)) {
        if (at == 0 || output[at - 1] == '\n') {
            return true;
        }
    }
    return false;
}

std::string installed(std::size_t written) {
    std::vector<PayloadOutcome> outcomes(PAYLOADS.size(), PayloadOutcome::in_place);
    std::fill_n(outcomes.begin(), written, PayloadOutcome::written);
    return lines_of([&] { messages::print_installed(outcomes, written > 0); });
}

}  // namespace qd5::test_support
