// The console on Windows. A real console gets UTF-16 through WriteConsoleW, so the console
// window's code page is never touched (it would outlive us); a redirected stream gets the
// UTF-8 bytes as they are.
#include <windows.h>

#include "base/wide_text.h"
#include "os/console.h"
#include "os/console_stream.h"

namespace qd5::console {

namespace {

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

HANDLE handle_of(Stream stream) {
    return GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// Standard input when it is a console, else nullptr.
HANDLE console_input() {
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && is_console(handle) ? handle
                                                                                     : nullptr;
}

void write_to_console(HANDLE console, std::string_view utf8) {
    const std::wstring text = wide_from_utf8(utf8);
    DWORD written = 0;
    WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

void keep_running_when_output_is_lost() {
    // Nothing to do: Windows has no signal for it, a write to a pipe nobody reads fails with
    // ERROR_NO_DATA and write_text ignores every failed write.
}

bool is_console(Stream stream) {
    HANDLE handle = handle_of(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && is_console(handle);
}

void write_text(Stream stream, std::string_view utf8) {
    HANDLE handle = handle_of(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    if (is_console(handle)) {
        write_to_console(handle, utf8);
        return;
    }
    while (!utf8.empty()) {
        DWORD put = 0;
        if (!WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &put, nullptr) ||
            put == 0) {
            return;
        }
        utf8.remove_prefix(put);
    }
}

bool input_is_console() {
    return console_input() != nullptr;
}

void write_to_input_console(std::string_view utf8) {
    // The screen of the one console a process can have, which standard input belongs to.
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        return;
    }
    write_to_console(console, utf8);
    CloseHandle(console);
}

void discard_pending_input() {
    if (HANDLE handle = console_input()) {
        FlushConsoleInputBuffer(handle);
    }
}

void wait_for_line() {
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    if (is_console(handle)) {
        wchar_t line[256];
        DWORD got = 0;
        // A console in line mode returns once Enter is pressed; a longer line arrives in pieces.
        while (ReadConsoleW(handle, line, 256, &got, nullptr) && got > 0) {
            if (line[got - 1] == L'\n') {
                return;
            }
        }
        return;
    }
    char byte = 0;
    DWORD got = 0;
    while (ReadFile(handle, &byte, 1, &got, nullptr) && got == 1 && byte != '\n') {
    }
}

}  // namespace qd5::console
