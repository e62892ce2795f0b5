/*
 * Swaps the process's standard input for a terminal or a pipe that the test feeds, and puts the
 * former one back on destruction. The constructor saves what it finds, type() supplies input, and
 * pending() counts what is unread without taking it. Windows has its standard handle replaced,
 * while POSIX has descriptor 0 itself pointed elsewhere. Since each object restores what it found,
 * nested ones must go away in reverse order.
 */
#include "tests/support/standard_input.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace qd5::test_support {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("standard input for the test: " + what);
}

}  // namespace

#ifdef _WIN32

namespace {

HANDLE handle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

std::intptr_t value(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// CONIN$ names the console's input buffer even when standard input is redirected. Gives
// INVALID_HANDLE_VALUE when there is no console; otherwise the caller owns the handle and closes
// it.
HANDLE open_console_input() {
    HANDLE console =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, so a handle that opened but is none counts as no
    // console.
    if (console != INVALID_HANDLE_VALUE && !GetConsoleMode(console, &mode)) {
        CloseHandle(console);
        return INVALID_HANDLE_VALUE;
    }
    return console;
}

}  // namespace

bool terminal_available() {
    HANDLE console = open_console_input();
    if (console == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(console);
    return true;
}

ReplacedStandardInput::ReplacedStandardInput(InputKind kind)
    : kind_(kind), saved_(value(GetStdHandle(STD_INPUT_HANDLE))) {
    if (kind == InputKind::terminal) {
        HANDLE console = open_console_input();
        if (console == INVALID_HANDLE_VALUE) {
            fail("this process has no console");
        }
        reader_ = value(console);
    } else {
        HANDLE read_end = nullptr;
        HANDLE write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, nullptr, 0)) {
            fail("cannot create a pipe");
        }
        reader_ = value(read_end);
        writer_ = value(write_end);
    }
    SetStdHandle(STD_INPUT_HANDLE, handle(reader_));
}

ReplacedStandardInput::~ReplacedStandardInput() {
    SetStdHandle(STD_INPUT_HANDLE, handle(saved_));
    CloseHandle(handle(reader_));
    // For a console writer_ keeps its initial -1, as keys are put in through the reader's handle.
    if (writer_ != -1) {
        CloseHandle(handle(writer_));
    }
}

void ReplacedStandardInput::type(std::string_view text) {
    if (kind_ == InputKind::pipe) {
        DWORD put = 0;
        if (!WriteFile(handle(writer_), text.data(), static_cast<DWORD>(text.size()), &put,
                       nullptr) ||
            put != text.size()) {
            fail("cannot write into the pipe");
        }
        return;
    }
    // Each key pressed and released, as the console gets it from the keyboard.
    std::vector<INPUT_RECORD> keys;
    // One char gives two events: "y\n" becomes y down, y up, Enter down, Enter up. The Enter key
    // yields a carriage return, hence the change from '\n'.
    for (const char c : text) {
        INPUT_RECORD key{};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.wVirtualKeyCode = c == '\n' ? VK_RETURN : 0;
        key.Event.KeyEvent.uChar.UnicodeChar = c == '\n' ? L'\r' : static_cast<wchar_t>(c);
        key.Event.KeyEvent.bKeyDown = TRUE;
        keys.push_back(key);
        key.Event.KeyEvent.bKeyDown = FALSE;
        keys.push_back(key);
    }
    DWORD written = 0;
    if (!WriteConsoleInputW(handle(reader_), keys.data(), static_cast<DWORD>(keys.size()),
                            &written) ||
        written != keys.size()) {
        fail("cannot put keys into the console's input buffer");
    }
}

std::size_t ReplacedStandardInput::pending() const {
    DWORD count = 0;
    // Neither call removes anything: PeekNamedPipe without a buffer only reports the number of
    // bytes available.
    const bool known = kind_ == InputKind::terminal
                           ? GetNumberOfConsoleInputEvents(handle(reader_), &count)
                           : PeekNamedPipe(handle(reader_), nullptr, 0, nullptr, &count, nullptr);
    if (!known) {
        fail("cannot tell what standard input holds");
    }
    return count;
}

#else

bool terminal_available() {
    return true;
}

ReplacedStandardInput::ReplacedStandardInput(InputKind kind) : kind_(kind) {
    int ends[2] = {-1, -1};
    // openpty() fills in the master first and the slave second. Passing the array's ends in
    // reverse makes ends[0] the side to read and ends[1] the side to write, as pipe() does.
    const bool made = kind == InputKind::terminal
                          ? ::openpty(&ends[1], &ends[0], nullptr, nullptr, nullptr) == 0
                          : ::pipe(ends) == 0;
    if (!made) {
        fail("cannot open a pseudo-terminal or a pipe");
    }
    reader_ = ends[0];
    writer_ = ends[1];
    // The former input stays open under another number, because dup2() closes what descriptor 0
    // stood for.
    saved_ = ::dup(STDIN_FILENO);
    if (saved_ < 0 || ::dup2(ends[0], STDIN_FILENO) < 0) {
        fail("cannot replace standard input");
    }
}

ReplacedStandardInput::~ReplacedStandardInput() {
    ::dup2(static_cast<int>(saved_), STDIN_FILENO);
    ::close(static_cast<int>(saved_));
    ::close(static_cast<int>(reader_));
    ::close(static_cast<int>(writer_));
}

void ReplacedStandardInput::type(std::string_view text) {
    // Input left unread from before is counted first, so that it is not mistaken for the new text.
    const std::size_t before = pending();
    if (::write(static_cast<int>(writer_), text.data(), text.size()) !=
        static_cast<ssize_t>(text.size())) {
        fail("cannot type");
    }
    // A terminal takes keys in by itself, a moment later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pending() < before + text.size()) {
        // Text that does not arrive within five seconds fails the test instead of hanging it.
        if (std::chrono::steady_clock::now() > deadline) {
            fail("the typed text never reached standard input");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::size_t ReplacedStandardInput::pending() const {
    int count = 0;
    // Asks descriptor 0, which the constructor made the reading end, so this is what the code
    // under test would find.
    if (::ioctl(STDIN_FILENO, FIONREAD, &count) != 0) {
        fail("cannot tell what standard input holds");
    }
    return static_cast<std::size_t>(count);
}

#endif

}  // namespace qd5::test_support
