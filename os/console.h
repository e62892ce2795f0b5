#pragma once
// The only place that talks to the console. Text is UTF-8 on both platforms, also when the
// streams are redirected to a file or a pipe; invalid UTF-8 is repaired, never a failure.

#include <string>
#include <string_view>

namespace qd5::console {

// From here on, a standard output or error that is lost (closed, or a pipe whose reader has
// gone) only makes the writes to it fail, as every write here may, and never ends the process.
void keep_running_when_output_is_lost();

// One line on standard output, written in one piece.
void print_line(std::string_view text);
// One line on standard error.
void print_error_line(std::string_view text);
// Whether standard output is a console (a terminal) rather than a file or a pipe.
bool output_is_console();
// Text on standard output as it is, line breaks and all, with nothing added.
void print_text(std::string_view text);
// Shows `text` without a line break and waits for one line of input; end of input or a
// read failure simply ends the wait. Keys typed into a console or terminal before it are
// dropped, so only a fresh Enter answers.
void prompt(std::string_view text);

// Each cut-off or broken sequence replaced with one U+FFFD.
std::string repair_utf8(std::string_view text);

}  // namespace qd5::console
