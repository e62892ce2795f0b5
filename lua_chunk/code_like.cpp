#include "lua_chunk/code_like.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "lua_chunk/format_directives.h"

namespace qd5::lua {

namespace {

bool is_letter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool is_name_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool has_space(std::string_view text) {
    return std::ranges::any_of(text, is_space);
}

// Two words of two letters or more, apart: "Press start", "Hello, world". Code has none.
bool has_words(std::string_view text) {
    std::size_t words = 0;
    bool word_counted = false;
    std::size_t letters = 0;
    for (const char c : text) {
        if (is_space(c)) {
            word_counted = false;
            letters = 0;
        } else if (!is_letter(c)) {
            letters = 0;
        } else if (++letters == 2 && !word_counted) {
            word_counted = true;
            ++words;
        }
    }
    return words >= 2;
}

// "mymod:stone_brick", "ui.main_menu", "MAX_LEVEL": names joined by '.' or ':', or holding '_'.
bool is_identifier(std::string_view text) {
    bool joined = false;
    std::size_t name_length = 0;
    for (const char c : text) {
        if (is_name_character(c)) {
            if (name_length == 0 && std::isdigit(static_cast<unsigned char>(c)) != 0) {
                return false;
            }
            ++name_length;
            joined = joined || c == '_';
        } else if ((c == '.' || c == ':') && name_length > 0) {
            name_length = 0;
            joined = true;
        } else {
            return false;
        }
    }
    return joined && name_length > 0;
}

constexpr std::array<std::string_view, 40> file_extensions = {
    "lua", "luac", "png", "jpg",  "jpeg", "gif", "bmp", "tga",  "dds",  "ogg",
    "wav", "mp3",  "txt", "json", "xml",  "csv", "ttf", "otf",  "fnt",  "dat",
    "bin", "cfg",  "ini", "conf", "obj",  "b3d", "mtl", "glsl", "html", "css",
    "js",  "md",   "po",  "mo",   "so",   "dll", "zip", "log",  "sav",  "tmx"};

bool is_path_character(char c) {
    return is_name_character(c) || c == '.' || c == '/' || c == '\\' || c == '-' || c == '%';
}

// "textures/ui/frame.png", "%s.ogg", "/usr/share/lua", "http://example.org/page".
bool is_file_name(std::string_view text) {
    if (text.find("://") != std::string_view::npos && !has_space(text)) {
        return text.find_first_of("<>\"") == std::string_view::npos;
    }
    if (!std::ranges::all_of(text, is_path_character)) {
        return false;
    }
    const std::size_t dot = text.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        std::string extension(text.substr(dot + 1));
        std::ranges::transform(extension, extension.begin(), [](char c) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        });
        if (std::ranges::find(file_extensions, extension) != file_extensions.end()) {
            return true;
        }
    }
    // A path without an extension: "/usr/share/lua", "./saves", "data/ui/menus"; one separator
    // alone ("yes/no") is as likely words, and separators alone ("//") are no name.
    const auto separators =
        std::ranges::count_if(text, [](char c) { return c == '/' || c == '\\'; });
    return (separators >= 2 || text.starts_with('/') || text.starts_with("./")) &&
           std::ranges::count_if(text, is_letter) >= 2;
}

// Elements "name[...]" one after another, as a formspec or a similar layout string holds them.
bool is_formspec(std::string_view text) {
    std::size_t elements = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_space(text[at])) {
            ++at;
        }
        if (at == text.size()) {
            break;
        }
        const std::size_t name_start = at;
        while (at < text.size() && is_name_character(text[at])) {
            ++at;
        }
        if (at == name_start || at == text.size() || text[at] != '[' ||
            !is_letter(text[name_start])) {
            return false;
        }
        const std::size_t close = text.find(']', at);
        if (close == std::string_view::npos) {
            return false;
        }
        at = close + 1;
        ++elements;
    }
    return elements > 0;
}

// Tags alone ("<br/>", "</font>"), or a colour "#FF8800".
bool is_markup(std::string_view text) {
    if (text.size() == 7 || text.size() == 9) {
        if (text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) != 0;
            })) {
            return true;
        }
    }
    std::size_t tags = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (is_space(text[at])) {
            ++at;
            continue;
        }
        if (text[at] != '<' || at + 1 == text.size() ||
            !(is_letter(text[at + 1]) || text[at + 1] == '/')) {
            return false;
        }
        const std::size_t close = text.find('>', at);
        if (close == std::string_view::npos) {
            return false;
        }
        at = close + 1;
        ++tags;
    }
    return tags > 0;
}

// Items os.date takes that string.format does not, so a text holding one is no format.
constexpr std::string_view date_only_items = "aAbBCDFhHIjmMnprRStTuUVwWyYzZ";
constexpr std::string_view date_items = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%";
// What stands between a date's items: "!" first asks os.date for UTC.
constexpr std::string_view date_separators = " -/:.,!TZ";

// "%Y-%m-%d %H:%M:%S", "!%Y-%m-%dT%H:%M:%SZ", "%d %B %Y": two items or more, one of them os.date's
// own, and between them separators only (or the T and Z of ISO 8601).
bool is_date_format(std::string_view text) {
    std::size_t items = 0;
    bool date_only = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '%') {
            if (at + 1 == text.size() || date_items.find(text[at + 1]) == std::string_view::npos) {
                return false;
            }
            date_only = date_only || date_only_items.find(text[at + 1]) != std::string_view::npos;
            ++items;
            ++at;
        } else if (date_separators.find(c) == std::string_view::npos &&
                   std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return items >= 2 && date_only;
}

constexpr std::string_view class_letters = "aAcCdDgGlLpPsSuUwWxX";
constexpr std::string_view magic_characters = "^$()%.[]*+-?";
constexpr std::string_view quantifiers = "+*-?";

bool is_one_of(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// Something only a pattern says: a class with a quantifier ("%s*", "%d+"), "(.-)", "[^,]". In a
// text string.format takes, only "+" and "*" count ("Delete %s?" is a question), and "%w",
// "%b()", "%f[", "%." count only outside one.
bool has_pattern_item(std::string_view text) {
    const bool is_format = format_conversions(text).has_value();
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        const char c = text[at];
        const char next = text[at + 1];
        const char after = at + 2 < text.size() ? text[at + 2] : '\0';
        if (c == '%') {
            const bool is_class = is_one_of(next, class_letters);
            if (is_class && after != '\0' && is_one_of(after, is_format ? "+*" : quantifiers)) {
                return true;
            }
            if (!is_format && (is_class || next == 'b' || next == 'f' ||
                               (next != '%' && is_one_of(next, magic_characters)))) {
                return true;
            }
            ++at;
        } else if ((c == '.' && is_one_of(next, "-*+") && (at == 0 || text[at - 1] != '.')) ||
                   (c == '[' && next == '^')) {
            return true;
        }
    }
    return false;
}

bool is_lower_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// "1st", "22nd", "3rd", "4th": words, though lower case with digits.
bool is_ordinal(std::string_view text) {
    const std::size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos) {
        return false;
    }
    const std::string_view suffix = text.substr(digits);
    return suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th";
}

bool is_lower_name_character(char c) {
    return is_lower_or_digit(c) || c == '_' || c == ':' || c == '-' || c == '.';
}

// "e1", "2tnk", "tanya-rules-of-engagement", "default:", ":farming:hoe_wood", ".png": lower case
// holding a digit, '_' or ':' anywhere, or '-' or '.' between two parts or before an extension.
bool is_lower_case_name(std::string_view text) {
    if (!std::ranges::all_of(text, is_lower_name_character) ||
        !std::ranges::any_of(text, is_letter) || is_ordinal(text)) {
        return false;
    }
    if (text.find_first_of("0123456789_:") != std::string_view::npos) {
        return true;
    }
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if ((text[i] == '-' || text[i] == '.') && is_letter(text[i + 1]) &&
            (i == 0 ? text[i] == '.' : is_lower_or_digit(text[i - 1]))) {
            return true;
        }
    }
    return false;
}

// "ReinforcementsArrived", "playerStart": letters and digits, a capital after a small letter.
bool is_camel_case(std::string_view text) {
    if (!is_letter(text.front()) || !std::ranges::all_of(text, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0;
        })) {
        return false;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (std::isupper(static_cast<unsigned char>(text[i])) != 0 &&
            std::islower(static_cast<unsigned char>(text[i - 1])) != 0) {
            return true;
        }
    }
    return false;
}

// A type, actor or field name handed to the engine ("jeep", "infotext") is short; a longer word
// is more likely one a player reads.
constexpr std::size_t short_word = 10;

bool is_short_lower_word(std::string_view text) {
    return text.size() <= short_word &&
           std::ranges::all_of(text, [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

bool identifier_shaped(std::string_view text, bool passed_to_call) {
    if (text.empty() || code_kind(text)) {
        return false;
    }
    return is_lower_case_name(text) || is_camel_case(text) ||
           (passed_to_call && is_short_lower_word(text));
}

std::optional<CodeKind> code_kind(std::string_view text) {
    if (is_formspec(text)) {
        return CodeKind::markup;
    }
    if (text.empty() || has_words(text)) {
        return std::nullopt;
    }
    if (is_markup(text)) {
        return CodeKind::markup;
    }
    if (is_date_format(text)) {
        return CodeKind::date_format;
    }
    if (has_pattern_item(text)) {
        return CodeKind::lua_pattern;
    }
    if (is_file_name(text)) {
        return CodeKind::file_name;
    }
    if (is_identifier(text)) {
        return CodeKind::identifier;
    }
    return std::nullopt;
}

namespace {

// In the order of CodeKind.
constexpr std::array<std::string_view, 5> kind_names = {
    "identifier", "file name or path", "markup or formspec", "date format", "Lua pattern",
};

}  // namespace

std::string_view code_kind_name(CodeKind kind) {
    return kind_names.at(static_cast<std::size_t>(kind));
}

}  // namespace qd5::lua
