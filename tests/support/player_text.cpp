/*
 * Gets the wording of messages by capturing a call that prints them, and searches a run's output
 * for it.
 */
#include "tests/support/player_text.h"

#include <algorithm>
#include <vector>

#include "player/messages.h"
#include "tests/support/printed.h"

namespace qd5::test_support {

std::string text_of(const std::function<void()>& print) {
    return printed_by(print).output;
}

bool says(const ProgramRun& run, std::string_view lines) {
    const std::string_view output = run.output;
    // A match in mid-line does not end the search; it goes on one character further, so
    // overlapping matches are tried too.
    for (std::size_t at = output.find(lines); at != std::string_view::npos;
         at = output.find(lines, at + 1)) {
        if (at == 0 || output[at - 1] == '\n') {
            return true;
        }
    }
    return false;
}

void print_installation_summary(std::size_t written) {
    // `written` must not exceed the table's size, or fill_n would write past the vector.
    std::vector<PayloadOutcome> outcomes(PAYLOADS.size(), PayloadOutcome::in_place);
    std::fill_n(outcomes.begin(), written, PayloadOutcome::written);
    messages::print_installed(outcomes, written > 0);
}

std::string installed(std::size_t written) {
    return text_of([=] { print_installation_summary(written); });
}

}  // namespace qd5::test_support
