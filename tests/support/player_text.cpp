#include "tests/support/player_text.h"

#include <vector>

#include "patch/payloads.h"
#include "player/messages.h"
#include "tests/support/printed.h"

namespace qd5::test_support {

std::string text_of(const std::function<void()>& print) {
    return printed_by(print).output;
}

void print_whole_installation_summary() {
    messages::print_installed(std::vector<PayloadOutcome>(PAYLOADS.size(), PayloadOutcome::written),
                              true);
}

}  // namespace qd5::test_support
