// Writes PO text as gettext's own tools do: one blank line between entries, a string with
// line breaks as "" followed by one line per piece, C escapes for control bytes.
#include <algorithm>
#include <cstdint>

#include "po/catalogue_text.h"
#include "po/po.h"

namespace qd5::po {

namespace {

// Writes three digits even for small values, so a digit that follows in the text cannot be read as
// part of the escape: 0x1B becomes \033.
void append_octal(std::string& out, std::uint8_t byte) {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string po_quoted(std::string_view text) {
    // Checked before any output, since bytes from 0x80 up are later copied as they stand.
    if (!valid_utf8(text)) {
        throw PoError("cannot write a string that is not UTF-8 text into a catalogue");
    }
    // The two strings run in parallel: the character at a position in `special` is written as a
    // backslash and the one at that position in `escape`. Add to both or neither.
    constexpr std::string_view special = "\n\t\r\a\b\f\v\\\"";
    constexpr std::string_view escape = "ntrabfv\\\"";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        // Unsigned, so that a UTF-8 byte above 0x7F does not compare as negative and pass for a
        // control byte.
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (const auto found = special.find(text[i]); found != std::string_view::npos) {
            out += '\\';
            out += escape[found];
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            append_octal(out, byte);
            ++i;
        } else {
            out += text[i++];
        }
    }
    return out + "\"";
}

namespace {

// `prefix` starts every line: "#| " for a previous string, "#~ " for an obsolete entry's.
void append_keyword(std::string& out, std::string_view prefix, std::string_view keyword,
                    std::string_view text) {
    out.append(prefix).append(keyword);
    const std::size_t first_break = text.find('\n');
    // A text whose only break is its last character stays on the keyword's line: "a\n" gives msgid
    // "a\n", while "a\nb" takes the form with an empty first string.
    if (first_break == std::string_view::npos || first_break + 1 == text.size()) {
        out += ' ';
        out += po_quoted(text);
        out += '\n';
        return;
    }
    out += " \"\"\n";
    while (!text.empty()) {
        // Each piece keeps its line break. Without one, find gives npos and the minimum picks the
        // last character: "a\nb" yields a piece of 2, then one of 1. The loop's test keeps size()
        // - 1 from wrapping.
        const std::size_t piece = std::min(text.find('\n'), text.size() - 1) + 1;
        out.append(prefix);
        out += po_quoted(text.substr(0, piece));
        out += '\n';
        text.remove_prefix(piece);
    }
}

void append_comments(std::string& out, std::string_view mark,
                     const std::vector<std::string>& comments) {
    // A comment is one line: a line break inside one would start a line the reader misreads.
    for (const std::string& comment : comments) {
        std::string_view rest = comment;
        // The body runs once even for an empty comment, which leaves the bare mark on a line.
        do {
            const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
            out.append(mark);
            if (end > 0) {
                out += ' ';
                out.append(rest.substr(0, end));
            }
            out += '\n';
            // Skips the break too, but not past the end: "a\n" writes one line, not a second empty
            // one.
            rest.remove_prefix(std::min(end + 1, rest.size()));
        } while (!rest.empty());
    }
}

}  // namespace

std::string write_po(const PoCatalogue& catalogue) {
    std::string out;
    for (const PoEntry& entry : catalogue.entries) {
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
        // Tests presence, not content: a context that is present but empty is still written, as
        // msgctxt "".
        if (entry.previous_context) {
            append_keyword(out, "#| ", "msgctxt", *entry.previous_context);
        }
        if (entry.previous_id) {
            append_keyword(out, "#| ", "msgid", *entry.previous_id);
        }
        const std::string_view prefix = entry.obsolete ? "#~ " : "";
        if (entry.context) {
            append_keyword(out, prefix, "msgctxt", *entry.context);
        }
        append_keyword(out, prefix, "msgid", entry.id);
        append_keyword(out, prefix, "msgstr", entry.translation);
    }
    return out;
}

}  // namespace qd5::po
