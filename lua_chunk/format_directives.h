#pragma once
// The directives of Lua 5.1's string.format in a text, read as string.format reads them: flags
// from "-+ #0", at most two digits of width and two of precision, then one of "cdiouxXeEfgGqs".

#include <optional>
#include <string>
#include <string_view>

namespace qd5::lua {

// The conversion letters in order ("%%" is none), or nothing when some '%' starts no directive
// string.format takes: the text is then no format (a Lua pattern's "%S+", a lone "100%").
std::optional<std::string> format_conversions(std::string_view text);

}  // namespace qd5::lua
