/*
 * Finds the % items of a text and tells whether a translation keeps those of its original.
 * format_conversions does the strict reading, and its result chooses the comparison: an original
 * that string.format takes is compared by its conversion letters in order, another by its raw
 * items in any order. The remaining helpers collect the raw items and word the message.
 */
#include "lua_chunk/format_directives.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qd5::lua {

namespace {

constexpr std::string_view flag_characters = "-+ #0";
constexpr std::string_view conversions = "cdiouxXeEfgGqs";
// string.format refuses a sixth flag ("repeated flags").
constexpr std::size_t most_flags = 5;

bool is_digit(std::string_view text, std::size_t at) {
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0;
}

// Up to two digits, as string.format reads a width or a precision.
void skip_digits(std::string_view text, std::size_t& at) {
    // A third digit is left unread, and format_conversions refuses it: "%123d" stops at the 3.
    for (int digits = 0; digits < 2 && is_digit(text, at); ++digits) {
        ++at;
    }
}

}  // namespace

std::optional<std::string> format_conversions(std::string_view text) {
    std::string found;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            continue;
        }
        ++at;
        // Skipping the second '%' keeps it from starting a directive: "%%d" has none.
        if (at < text.size() && text[at] == '%') {
            continue;
        }
        // Flags are read first and take leading zeros: in "%05d" the 0 is a flag and 5 the width.
        const std::size_t flags_start = at;
        while (at < text.size() && flag_characters.find(text[at]) != std::string_view::npos) {
            ++at;
        }
        if (at - flags_start > most_flags) {
            return std::nullopt;
        }
        skip_digits(text, at);
        if (at < text.size() && text[at] == '.') {
            ++at;
            skip_digits(text, at);
        }
        // The end test must precede text[at]: a closing "%" leaves `at` at the size.
        if (is_digit(text, at) || at == text.size() ||
            conversions.find(text[at]) == std::string_view::npos) {
            return std::nullopt;
        }
        // Flags, width and precision are dropped, so "%5.2f" and "%f" both give "f".
        found += text[at];
    }
    return found;
}

namespace {

// "%s %d", for a message.
std::string directives_of(std::string_view text) {
    const std::optional<std::string> conversions = format_conversions(text);
    if (!conversions) {
        return "a % that starts no directive";
    }
    if (conversions->empty()) {
        return "none";
    }
    std::string shown;
    for (const char conversion : *conversions) {
        shown += (shown.empty() ? "%" : " %") + std::string(1, conversion);
    }
    return shown;
}

// The items of a pattern or a date format: '%' and the character after it, "%b" with its two
// delimiters. A '%' before a space, a character beyond ASCII ("100%。") or at the end is a plain
// percent sign in any of them.
std::vector<std::string> percent_items(std::string_view text) {
    std::vector<std::string> items;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%' || at + 1 == text.size() ||
            std::isspace(static_cast<unsigned char>(text[at + 1])) != 0 ||
            static_cast<unsigned char>(text[at + 1]) >= 0x80) {
            continue;
        }
        const std::size_t length = text[at + 1] == 'b' ? 4 : 2;
        items.emplace_back(text.substr(at, length));
        // The length is cut at the end of the text: a final "%b(" is one item of three characters.
        // The loop's own step adds the last one.
        at += std::min(length, text.size() - at) - 1;
    }
    return items;
}

std::string items_shown(const std::vector<std::string>& items) {
    std::string shown;
    for (const std::string& item : items) {
        shown += (shown.empty() ? "" : " ") + item;
    }
    return shown.empty() ? "none" : shown;
}

}  // namespace

std::optional<std::string> percent_item_change(std::string_view original,
                                               std::string_view translation) {
    if (original.find('%') == std::string_view::npos) {
        return std::nullopt;
    }
    // "%s %d" gives "sd" and "%d %s" gives "ds", which is a change. A translation that is no
    // format gives nothing, which never equals a format's letters, not even the empty ones of
    // "100%%".
    if (const std::optional<std::string> conversions = format_conversions(original)) {
        if (format_conversions(translation) == conversions) {
            return std::nullopt;
        }
        return "the msgid has " + directives_of(original) + ", the msgstr " +
               directives_of(translation);
    }
    std::vector<std::string> kept = percent_items(original);
    std::vector<std::string> given = percent_items(translation);
    const std::string shown =
        "the msgid has " + items_shown(kept) + ", the msgstr " + items_shown(given);
    // Sorted only after the message is built, which therefore shows the items in text order.
    // Duplicates count: "%Y %Y" against "%Y" is a change.
    std::ranges::sort(kept);
    std::ranges::sort(given);
    if (kept == given) {
        return std::nullopt;
    }
    return shown;
}

}  // namespace qd5::lua
