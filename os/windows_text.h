#pragma once
// Windows only: conversions between the OS's UTF-16 and our UTF-8, and the OS's error text.

#include <string>
#include <string_view>

namespace qd5 {

// Unpaired surrogates become U+FFFD.
std::string utf8_from_wide(std::wstring_view text);
// Invalid UTF-8 becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);
// FormatMessageW's text for a Windows error code, in the user's language, without the line break.
std::string windows_error_text(unsigned long error);

}  // namespace qd5
