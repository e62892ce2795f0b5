/*
 * Converts text to UTF-8 by way of UTF-16, choosing the charset by its code page number rather
 * than its name.
 */
#include <windows.h>

#include "base/wide_text.h"
#include "po/charset.h"

namespace qd5::po {

bool charset_available(const Charset& charset) {
    return IsValidCodePage(charset.code_page) != 0;
}

std::optional<std::string> to_utf8(std::string_view text, const Charset& charset) {
    // MultiByteToWideChar fails on a length of zero, which would make empty text look invalid.
    if (text.empty()) {
        return std::string();
    }
    const int in_size = static_cast<int>(text.size());
    // This first call only measures; MB_ERR_INVALID_CHARS makes bad bytes fail instead of being
    // replaced.
    const int wide_size = MultiByteToWideChar(charset.code_page, MB_ERR_INVALID_CHARS, text.data(),
                                              in_size, nullptr, 0);
    if (wide_size == 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(charset.code_page, MB_ERR_INVALID_CHARS, text.data(), in_size, wide.data(),
                        wide_size);
    return utf8_from_wide(wide);
}

}  // namespace qd5::po
