#pragma once
// Texts a script most likely uses as code, not as words a player reads: item names such as
// "mymod:stone_brick", file names and paths, markup and formspecs, date formats, Lua patterns.
// The judgement is conservative: a text with two words in it is code-like only as a formspec
// ("label[0,0;Press start]"), and a single plain word ("Start", "OK") is left to the translators.

#include <optional>
#include <string_view>

namespace qd5::lua {

enum class CodeKind { identifier, file_name, markup, date_format, lua_pattern };

std::optional<CodeKind> code_kind(std::string_view text);

// A single token shaped like a name the script hands to the engine rather than words for a
// player: lower case with digits, '_' or ':' ("e1", "2tnk", "default:"), a hyphenated or dotted
// lower-case key (".png", "tanya-rules-of-engagement"), CamelCase of two humps or more
// ("ReinforcementsArrived"), or a lower-case word of up to ten letters the script passes to a
// call, itself or in a table made for it ("jeep", "infotext", `{paramtype = "light"}`). Shape is
// weaker evidence than use, so a translation of one is let through with a warning; a text with a
// space never is one, and a code-like text (above) is that instead.
bool identifier_shaped(std::string_view text, bool passed_to_call);

// "identifier", "file name or path", ...: in English, for the tool's messages; the catalogue's
// notes name them in Chinese (catalogue_notes.h).
std::string_view code_kind_name(CodeKind kind);

}  // namespace qd5::lua
