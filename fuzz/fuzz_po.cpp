// The PO reader on arbitrary text, then the catalogue put into a small chunk whose strings stand
// in several places, one under a key path and one with a string.format directive. Beyond not
// crashing:
//  - the reader fails only with PoError, and what it accepts is UTF-8 text whatever the charset
//    its header names;
//  - an accepted catalogue written and read back (its header made UTF-8) has the same strings
//    and flags (a comment holding a carriage return is written as two);
//  - translate fails only with TranslationError; when it succeeds, every entry is counted once
//    and a directive of the msgid is in its translation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/property.h"
#include "lua_chunk/chunk.h"
#include "lua_chunk/format_directives.h"
#include "lua_chunk/string_catalogue.h"
#include "po/catalogue_text.h"
#include "po/po.h"

namespace {

using namespace qd5::lua;
using namespace qd5::po;
using qd5::valid_utf8;

constexpr std::uint32_t rk(std::uint32_t constant) {
    return 0x100 | constant;
}

// { greeting = "Hello, %s!" }, "Start" loaded here and in a nested function, "idle" compared.
Chunk small_chunk() {
    Chunk chunk;
    chunk.main.max_stack_size = 3;
    chunk.main.constants = {std::string("greeting"), std::string("Hello, %s!"),
                            std::string("Start"), std::string("idle")};
    chunk.main.code = {
        10,                              // NEWTABLE 0
        9 | rk(1) << 14 | rk(0) << 23,   // SETTABLE 0 "greeting" "Hello, %s!"
        1 | 1 << 6 | 2 << 14,            // LOADK 1 "Start"
        23 | rk(3) << 14 | rk(3) << 23,  // EQ 0 "idle" "idle"
        30 | 1 << 23,                    // RETURN 0 1
    };
    Function nested;
    nested.max_stack_size = 2;
    nested.constants = {std::string("Start")};
    nested.code = {1, 30 | 1 << 23};  // LOADK 0 "Start"; RETURN 0 1
    chunk.main.functions = {nested};
    return chunk;
}

bool same_entries(const PoCatalogue& a, const PoCatalogue& b) {
    if (a.entries.size() != b.entries.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const PoEntry& x = a.entries[i];
        const PoEntry& y = b.entries[i];
        if (x.context != y.context || x.id != y.id || x.translation != y.translation ||
            x.flags != y.flags) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<PoCatalogue> catalogue;
    try {
        catalogue = read_po(text);
    } catch (const PoError&) {
        return 0;
    }
    for (PoEntry& entry : catalogue->entries) {
        qd5::fuzz::require(valid_utf8(entry.id) && valid_utf8(entry.translation) &&
                               valid_utf8(entry.context.value_or("")),
                           "what the reader accepts is UTF-8");
        if (entry.is_header()) {
            entry.translation = "Content-Type: text/plain; charset=UTF-8\n";
        }
    }
    qd5::fuzz::require(same_entries(read_po(write_po(*catalogue)), *catalogue),
                       "a catalogue read is written and read back the same");

    const Chunk chunk = small_chunk();
    Translation translation;
    try {
        translation = apply_translations(chunk, *catalogue);
    } catch (const TranslationError&) {
        return 0;
    }
    qd5::fuzz::require(translation.translated + translation.fuzzy + translation.untranslated == 2,
                       "each of the chunk's two entries is counted once");
    const auto& greeting = std::get<std::string>(translation.chunk.main.constants[1]);
    qd5::fuzz::require(format_conversions(greeting) == std::optional<std::string>("s"),
                       "a translation keeps the msgid's directives");
    qd5::fuzz::require(
        translation.chunk.main.constants[2] == translation.chunk.main.functions[0].constants[0],
        "one entry's translation goes to each of its places");
    return 0;
}
