#pragma once
// Well-formed UTF-8, as the console and the translators' catalogues both need to tell it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qd5 {

struct Utf8Sequence {
    std::size_t length = 0;  // at least 1 for text that is not empty
    bool valid = false;
};

// The sequence at the start of non-empty `text`: a well-formed one, or else the longest start of
// one that is cut short or broken (a stray continuation byte, an overlong form, a surrogate,
// beyond U+10FFFF), at least one byte.
inline Utf8Sequence next_utf8_sequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return {1, true};
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;  // bounds of the second byte exclude overlongs and surrogates
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == text.size() || byte(i) < low || byte(i) > high) {
            return {i, false};
        }
        low = 0x80;
        high = 0xBF;
    }
    return {length, true};
}

// Whether all of `text` is well-formed.
inline bool valid_utf8(std::string_view text) {
    while (!text.empty()) {
        const Utf8Sequence sequence = next_utf8_sequence(text);
        if (!sequence.valid) {
            return false;
        }
        text.remove_prefix(sequence.length);
    }
    return true;
}

}  // namespace qd5
