#include "lua_chunk/format_directives.h"

#include <cctype>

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
        if (at < text.size() && text[at] == '%') {
            continue;
        }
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
        if (is_digit(text, at) || at == text.size() ||
            conversions.find(text[at]) == std::string_view::npos) {
            return std::nullopt;
        }
        found += text[at];
    }
    return found;
}

}  // namespace qd5::lua
