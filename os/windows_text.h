#pragma once
// Windows only: the OS's error text.

#include <string>

namespace qd5 {

// FormatMessageW's text for a Windows error code, in the user's language, without the line break.
std::string windows_error_text(unsigned long error);

}  // namespace qd5
