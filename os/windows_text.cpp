#include "os/windows_text.h"

#include <windows.h>

#include "base/wide_text.h"

namespace qd5 {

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
