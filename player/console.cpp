#include "player/console.h"

#include <cstdint>

#include "player/console_stream.h"

namespace qd5::console {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// How many bytes at the start of `text` form one valid UTF-8 sequence, or else the longest
// start of one that is cut short or broken (at least one byte), which a single U+FFFD replaces.
struct Sequence {
    std::size_t length = 0;
    bool valid = false;
};

Sequence next_sequence(std::string_view text) {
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
        const Sequence sequence = next_sequence(text);
        out += sequence.valid ? text.substr(0, sequence.length) : replacement;
        text.remove_prefix(sequence.length);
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
