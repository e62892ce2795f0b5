/*
 * Converts text to UTF-8 through iconv, opening a converter on each call and holding no state
 * between calls. A charset iconv_open refuses counts as unavailable, and to_utf8 then returns
 * nothing, just as for invalid text.
 */
#include <iconv.h>

#include <cerrno>

#include "po/charset.h"

namespace qd5::po {

bool charset_available(const Charset& charset) {
    const iconv_t converter = iconv_open("UTF-8", std::string(charset.name).c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    iconv_close(converter);
    return true;
}

std::optional<std::string> to_utf8(std::string_view text, const Charset& charset) {
    const std::string from(charset.name);
    const iconv_t converter = iconv_open("UTF-8", from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // iconv takes a pointer to non-const input, hence the copy.
    std::string in(text);
    std::string out(text.size() * 4 + 4, '\0');
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    // Four bytes of UTF-8 for each byte in: no charset here takes more, so one call does it all.
    const std::size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
    iconv_close(converter);
    // Invalid bytes and a character cut off at the end both make iconv return -1.
    if (result == static_cast<std::size_t>(-1) || in_left != 0) {
        return std::nullopt;
    }
    // One two-byte GBK character has a 12-byte buffer; if 3 bytes are written, out_left is 9 and
    // the size becomes 3.
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace qd5::po
