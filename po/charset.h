#pragma once
// The charsets a catalogue's header may declare besides UTF-8, converted with the platform's own
// facilities: iconv on POSIX (charset_posix.cpp), MultiByteToWideChar on Windows
// (charset_windows.cpp).

#include <optional>
#include <string>
#include <string_view>

namespace qd5::po {

struct Charset {
    std::string_view name;   // as iconv knows it
    unsigned code_page = 0;  // as Windows knows it
};

// The charset a header names (in any letter case), if it is one of ours.
const Charset* known_charset(std::string_view name);
// "GBK, GB18030, ...": the names known_charset takes, for a message.
std::string known_charset_names();

// Whether this system can convert `charset` (wine, for one, lacks some of Windows' code pages).
bool charset_available(const Charset& charset);

// `text` in `charset` as UTF-8; nothing when it is not valid text in that charset.
std::optional<std::string> to_utf8(std::string_view text, const Charset& charset);

}  // namespace qd5::po
