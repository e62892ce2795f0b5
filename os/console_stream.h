#pragma once
// The platform half of the console: raw UTF-8 out, one line in.

#include <string_view>

namespace qd5::console {

enum class Stream { output, error };

// Whether the stream is a console or terminal, not a file or a pipe.
bool is_console(Stream stream);
// Writes valid UTF-8 as it is; failures are ignored, as there is nowhere left to report them.
void write_text(Stream stream, std::string_view utf8);
// Drops what was typed into a console or terminal and not read yet; input of any other kind
// (a file, a pipe) is left as it is.
void discard_pending_input();
// Reads and drops input up to the end of a line, the end of input or a read failure.
void wait_for_line();

}  // namespace qd5::console
