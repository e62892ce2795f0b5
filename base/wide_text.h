#pragma once
// Windows only (wide_text_windows.cpp): the OS's UTF-16 as our UTF-8 and back, for the file
// layer, the console and the translators' charsets alike.

#include <string>
#include <string_view>

namespace qd5 {

// Unpaired surrogates become U+FFFD.
std::string utf8_from_wide(std::wstring_view text);
// Invalid UTF-8 becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

}  // namespace qd5
