// Writes PO text as gettext's own tools do: one blank line between entries, a string with
// line breaks as "" followed by one line per piece, C escapes for the rest.
#include <algorithm>
#include <cstdint>

#include "lua_chunk/po.h"

namespace qd5::lua {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t utf8_sequence_length(std::string_view text) {
    // Byte 0 is read unchecked, so `text` must not be empty; quoted calls this only with at least
    // one byte left. The cast keeps bytes above 0x7F from comparing as negative where char is
    // signed.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte's range depends on the lead. ED A0 80 would be the surrogate
        // U+D800: its A0 is above the high of 9F, so it is refused.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so a lead byte at the very end is refused without reading past it.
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

// All three digits are written even when the first are zero: 0x1B becomes \033. A shorter escape
// would swallow a digit that follows it in the text.
void append_octal(std::string& out, std::uint8_t byte) {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

std::string quoted(std::string_view text) {
    // The two strings are paired by index and must keep the same order: a tab is found at 1, and
    // escape[1] is 't'.
    constexpr std::string_view special = "\n\t\r\a\b\f\v\\\"";
    constexpr std::string_view escape = "ntrabfv\\\"";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (const auto found = special.find(text[i]); found != std::string_view::npos) {
            out += '\\';
            out += escape[found];
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            append_octal(out, byte);
            ++i;
        } else if (byte < 0x80) {
            out += text[i++];
        } else if (const std::size_t length = utf8_sequence_length(text.substr(i)); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only this one byte is escaped and the scan resumes at the next, so E4 followed by
            // 'A' gives \344A and the letter survives.
            append_octal(out, byte);
            ++i;
        }
    }
    return out + "\"";
}

// A text whose only line break is its last character stays on the keyword's line, as does an empty
// one.
void append_keyword(std::string& out, std::string_view keyword, std::string_view text) {
    out.append(keyword);
    const std::size_t first_break = text.find('\n');
    if (first_break == std::string_view::npos || first_break + 1 == text.size()) {
        out += ' ';
        out += quoted(text);
        out += '\n';
        return;
    }
    out += " \"\"\n";
    while (!text.empty()) {
        // Each piece keeps its line break. For "a\nb" the pieces are 2 and 1 long: in the last,
        // find gives npos and the minimum falls back to size() - 1.
        const std::size_t piece = std::min(text.find('\n'), text.size() - 1) + 1;
        out += quoted(text.substr(0, piece));
        out += '\n';
        text.remove_prefix(piece);
    }
}

void append_comments(std::string& out, std::string_view mark,
                     const std::vector<std::string>& comments) {
    // A comment is one line: a line break inside one would start a line the reader misreads.
    for (const std::string& comment : comments) {
        std::string_view rest = comment;
        // The body runs at least once, so an empty comment still gives a line with the bare mark.
        // A break at the end of a comment adds no further line.
        do {
            const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
            out.append(mark);
            if (end > 0) {
                out += ' ';
                out.append(rest.substr(0, end));
            }
            out += '\n';
            rest.remove_prefix(std::min(end + 1, rest.size()));
        } while (!rest.empty());
    }
}

}  // namespace

std::string write_po(const PoCatalogue& catalogue) {
    std::string out;
    for (const PoEntry& entry : catalogue.entries) {
        // Each entry writes at least msgid and msgstr, so `out` is empty only before the first
        // one.
        if (!out.empty()) {
            out += "\n";
        }
        append_comments(out, "#", entry.translator_comments);
        append_comments(out, "#.", entry.extracted_comments);
        append_comments(out, "#:", entry.references);
        if (!entry.flags.empty()) {
            out += "#,";
            for (std::size_t i = 0; i < entry.flags.size(); ++i) {
                out += i == 0 ? " " : ", ";
                out += entry.flags[i];
            }
            out += "\n";
        }
        if (entry.context) {
            append_keyword(out, "msgctxt", *entry.context);
        }
        append_keyword(out, "msgid", entry.id);
        append_keyword(out, "msgstr", entry.translation);
    }
    return out;
}

}  // namespace qd5::lua
