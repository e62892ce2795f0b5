#pragma once
// What a chunk's catalogue tells its translators, in their language: the header's comments and
// the notes (#.) on entries the script uses as code, on % items to keep, and on a text's other
// key paths.

#include <cstddef>
#include <string>
#include <vector>

#include "lua_chunk/code_like.h"

namespace qd5::lua {

// The header's comments: how many strings were left out, and what the code notes mean.
std::vector<std::string> header_notes(std::size_t protected_places);

// Texts with '%' that string.format would not take are most likely patterns or date formats.
std::string percent_items_note();

// A code-like text, translated as itself.
std::string code_like_note(CodeKind kind);

// A text only shaped like a name: translated as itself, yet a translation goes through.
std::string identifier_shaped_note();

// The entries of one text under other key paths (msgctxt, empty for none), each translated on
// its own.
std::string other_key_paths_note(const std::vector<std::string>& contexts);

}  // namespace qd5::lua
