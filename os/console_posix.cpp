// The console on POSIX systems: bytes straight to the file descriptors, no buffering to flush.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "os/console.h"
#include "os/console_stream.h"

namespace qd5::console {

namespace {

int descriptor_of(Stream stream) {
    return stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
}

void write_all(int fd, std::string_view utf8) {
    while (!utf8.empty()) {
        const ssize_t put = ::write(fd, utf8.data(), utf8.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return;
        }
        utf8.remove_prefix(static_cast<std::size_t>(put));
    }
}

}  // namespace

void keep_running_when_output_is_lost() {
    // A write to a pipe nobody reads then fails with EPIPE, which write_text ignores.
    std::signal(SIGPIPE, SIG_IGN);
}

bool is_console(Stream stream) {
    return ::isatty(descriptor_of(stream)) != 0;
}

void write_text(Stream stream, std::string_view utf8) {
    write_all(descriptor_of(stream), utf8);
}

bool input_is_console() {
    return ::isatty(STDIN_FILENO) != 0;
}

void write_to_input_console(std::string_view utf8) {
    // The terminal standard input reads, not /dev/tty: that is where the key will be pressed,
    // also when it is not the controlling terminal. It may have been opened for reading only.
    const char* terminal = ::ttyname(STDIN_FILENO);
    if (terminal == nullptr) {
        return;
    }
    const int fd = ::open(terminal, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    write_all(fd, utf8);
    ::close(fd);
}

void discard_pending_input() {
    if (input_is_console()) {
        ::tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

void wait_for_line() {
    char byte = 0;
    for (;;) {
        // Reading one byte at a time leaves whatever follows the newline in a pipe or file for the
        // next reader.
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means end of input, which ends the wait just as a newline or a failure does.
        if (got <= 0 || byte == '\n') {
            return;
        }
    }
}

}  // namespace qd5::console
