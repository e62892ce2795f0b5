/*
 * Converts text between UTF-16 and UTF-8 by calling the same system function twice: without a
 * buffer it returns the size needed, then it fills a string of that size. System error messages
 * are fetched as UTF-16 and take the same way to UTF-8.
 */
#include "os/windows_text.h"

#include <windows.h>

namespace qd5 {

std::string utf8_from_wide(std::wstring_view text) {
    // The system call treats a length of zero as an error, so empty text never reaches it.
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide_from_utf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}

std::string windows_error_text(unsigned long error) {
    wchar_t* buffer = nullptr;
    // No arguments are passed for placeholders such as %1, hence IGNORE_INSERTS; the system
    // allocates the buffer and stores its address in `buffer`.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0) {
        return "unknown error";
    }
    std::wstring text(buffer, length);
    // The text has been copied, and a buffer from ALLOCATE_BUFFER is the caller's to release.
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return utf8_from_wide(text);
}

}  // namespace qd5
