#pragma once
// The platform half of the console: raw UTF-8 out, one line in.

#include <string_view>

namespace qd5::console {

enum class Stream { output, error };

// Whether the stream is a console or terminal, not a file or a pipe.
bool is_console(Stream stream);
// Writes valid UTF-8 as it is; failures are ignored, as there is nowhere left to report them.
void write_text(Stream stream, std::string_view utf8);
// Whether standard input is a console or terminal, where someone may be to press a key.
bool input_is_console();
// Writes valid UTF-8 to the console or terminal standard input reads (the console's screen on
// Windows, the terminal device of standard input on POSIX), whatever standard output is;
// nothing when there is none. Failures are ignored.
void write_to_input_console(std::string_view utf8);
// Drops what was typed into a console or terminal and not read yet; input of any other kind
// (a file, a pipe) is left as it is.
void discard_pending_input();
// Reads and drops input up to the end of a line, the end of input or a read failure.
void wait_for_line();

}  // namespace qd5::console
