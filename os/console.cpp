#include "os/console.h"

#include <cstdint>

#include "base/utf8.h"
#include "os/console_stream.h"

namespace qd5::console {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

std::string as_line(std::string_view text) {
    std::string line = repair_utf8(text);
    line += '\n';
    return line;
}

}  // namespace

std::string repair_utf8(std::string_view text) {
    std::string out;
    // A first guess only: a broken sequence of one byte grows to the replacement's three.
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Sequence sequence = next_utf8_sequence(text);
        out += sequence.valid ? text.substr(0, sequence.length) : replacement;
        // Broken sequences are skipped by their reported length too, so each yields one
        // replacement and the scan goes on behind it.
        text.remove_prefix(sequence.length);
    }
    return out;
}

void print_line(std::string_view text) {
    write_text(Stream::output, as_line(text));
}

void print_error_line(std::string_view text) {
    write_text(Stream::error, as_line(text));
}

bool output_is_console() {
    return is_console(Stream::output);
}

void print_text(std::string_view text) {
    write_text(Stream::output, repair_utf8(text));
}

void prompt(std::string_view text) {
    const std::string shown = repair_utf8(text);
    write_text(Stream::output, shown);
    // With the output going to a file or a pipe, the window would stay blank while we wait for a
    // key; with no console behind standard input, nobody is there to press one.
    if (!is_console(Stream::output) && input_is_console()) {
        write_to_input_console(shown);
    }
    // An Enter pressed while the run worked would close the window before the result is read.
    discard_pending_input();
    wait_for_line();
}

}  // namespace qd5::console
