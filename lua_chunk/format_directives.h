#pragma once
// The directives of Lua 5.1's string.format in a text, read as string.format reads them: flags
// from "-+ #0", at most two digits of width and two of precision, then one of "cdiouxXeEfgGqs".
// And the % items of texts that are no format (a Lua pattern's %w+, a date format's %Y), which a
// translation must keep just as well.

#include <optional>
#include <string>
#include <string_view>

namespace qd5::lua {

// The conversion letters in order ("%%" is none), or nothing when some '%' starts no directive
// string.format takes: the text is then no format (a Lua pattern's "%S+", a lone "100%").
std::optional<std::string> format_conversions(std::string_view text);

// How `translation` changes the % items of `original`, as "the msgid has %s %d, the msgstr %d";
// nothing when it keeps them. A format keeps its directives' kinds in their order; a pattern or
// a date format keeps every item ("%Y", "%w", "%b()"), in any order, as a date's may move.
std::optional<std::string> percent_item_change(std::string_view original,
                                               std::string_view translation);

}  // namespace qd5::lua
