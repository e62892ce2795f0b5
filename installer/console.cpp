/*
 * Writes text to the console streams, first turning it into valid UTF-8. repair_utf8 walks the
 * input with valid_sequence_length, copying good sequences and replacing bad bytes. The line
 * printers add the newline through as_line; prompt adds none and then waits for a line.
 */
#include "console.h"

#include <cstdint>

#include "console_stream.h"

namespace qd5::console {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t valid_sequence_length(std::string_view text) {
    // char may be signed, and 0xE4 would then be negative and pass as ASCII below.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // `text` must not be empty; the loop in repair_utf8 sees to that.
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;  // bounds of the second byte exclude overlongs and surrogates
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would be an overlong form and ED A0 80 a surrogate; both fail on the second
        // byte.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut short is never read past its end.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string as_line(std::string_view text) {
    std::string line = repair_utf8(text);
    line += '\n';
    return line;
}

}  // namespace

std::string repair_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = valid_sequence_length(text);
        if (length == 0) {
            out += replacement;
            // Skips one byte only, so what follows is kept: E4 41 becomes a replacement and "A".
            text.remove_prefix(1);
        } else {
            out += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return out;
}

void print_line(std::string_view text) {
    write_text(Stream::output, as_line(text));
}

void print_error_line(std::string_view text) {
    write_text(Stream::error, as_line(text));
}

void prompt(std::string_view text) {
    write_text(Stream::output, repair_utf8(text));
    wait_for_line();
}

}  // namespace qd5::console
