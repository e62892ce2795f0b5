#pragma once
// Which strings a catalogue can hold as text: well-formed UTF-8 without control bytes other
// than tab and line breaks. Anything else is data to gettext's tools (msgcat and msgmerge stop at
// bytes that are not UTF-8; byte 0x04 separates msgctxt from msgid in their files).

#include <string_view>

#include "base/utf8.h"

namespace qd5::po {

inline bool is_catalogue_text(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F) {
            return false;
        }
    }
    return valid_utf8(text);
}

}  // namespace qd5::po
