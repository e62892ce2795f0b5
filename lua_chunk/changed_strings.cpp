/*
 * Walks two chunks' function trees in step and collects the string constants whose text differs,
 * one entry per pair of original and translated text. A translation may have replaced a constant
 * in place, or appended a new constant and pointed an instruction at it; added_origins works out
 * which original each appended one stands for, and compare counts both kinds into one map shared
 * by the whole recursion. A mismatch anywhere gives up the entire result, so a partly filled map
 * is never returned.
 */
#include "lua_chunk/changed_strings.h"

#include <algorithm>
#include <map>
#include <utility>

#include "lua_chunk/instructions.h"

namespace qd5::lua {

namespace {

using namespace instruction;

struct Places {
    std::size_t places = 0;
    std::size_t added = 0;
};
using Changes = std::map<std::pair<std::string, std::string>, Places>;

// The constant of `original` each constant added in `translated` stands for, read from the
// operands that name it; false when an instruction differs otherwise.
bool added_origins(const Function& original, const Function& translated,
                   std::map<std::uint32_t, std::uint32_t>& origin) {
    const auto original_size = static_cast<std::uint32_t>(original.constants.size());
    for (std::size_t pc = 0; pc < original.code.size(); ++pc) {
        const std::uint32_t before = original.code[pc];
        const std::uint32_t after = translated.code[pc];
        if (before == after) {
            continue;
        }
        const std::uint32_t op = opcode_of(before);
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        // The rest of the instruction must match once Bx is zeroed in both. With 5 constants in
        // the original, a LOADK going from Bx 2 to Bx 5 records origin[5] = 2.
        if (op == op_loadk && with_bx(before, 0) == with_bx(after, 0)) {
            from = bx_of(before);
            to = bx_of(after);
        } else if (op == op_settable && with_c(before, 0) == with_c(after, 0) &&
                   names_constant(c_of(before)) && names_constant(c_of(after))) {
            from = constant_of(c_of(before));
            to = constant_of(c_of(after));
        } else {
            return false;
        }
        // The new operand must lie past the original's constants, and instructions sharing an
        // added constant must agree on its origin; otherwise its text would pair with two
        // originals.
        if (to < original_size || (!origin.emplace(to, from).second && origin[to] != from)) {
            return false;
        }
    }
    return true;
}

// False when the functions are not the same function of one script.
bool compare(const Function& original, const Function& translated, Changes& changes) {
    std::map<std::uint32_t, std::uint32_t> origin;
    // The code sizes are compared before added_origins runs, because it indexes both code arrays
    // with one pc.
    if (original.constants.size() > translated.constants.size() ||
        original.functions.size() != translated.functions.size() ||
        original.code.size() != translated.code.size() ||
        !added_origins(original, translated, origin)) {
        return false;
    }
    for (std::size_t k = original.constants.size(); k < translated.constants.size(); ++k) {
        const auto from = origin.find(static_cast<std::uint32_t>(k));
        const auto* text = std::get_if<std::string>(&translated.constants[k]);
        // An added constant that no changed instruction names has no origin, so the pair of
        // functions is refused.
        if (from == origin.end() || text == nullptr || from->second >= original.constants.size() ||
            !std::holds_alternative<std::string>(original.constants[from->second])) {
            return false;
        }
        Places& places = changes[{std::get<std::string>(original.constants[from->second]), *text}];
        ++places.places;
        ++places.added;
    }
    for (std::size_t k = 0; k < original.constants.size(); ++k) {
        const Constant& before = original.constants[k];
        const Constant& after = translated.constants[k];
        // Equal alternatives here are what let the std::get below take the string without a check.
        if (before.index() != after.index()) {
            return false;
        }
        const auto* text = std::get_if<std::string>(&before);
        if (text != nullptr && *text != std::get<std::string>(after)) {
            ++changes[{*text, std::get<std::string>(after)}].places;
        } else if (text == nullptr && before != after) {
            return false;
        }
    }
    for (std::size_t i = 0; i < original.functions.size(); ++i) {
        if (!compare(original.functions[i], translated.functions[i], changes)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::int64_t ChangedString::growth() const {
    // compare raises places with every added, so this cannot wrap. With 3 places, 1 added, texts
    // of 4 and 10 bytes and an overhead of 10, growth is 6 * 2 + 20 = 32.
    const auto replaced = static_cast<std::int64_t>(places - added);
    return (static_cast<std::int64_t>(translation.size()) -
            static_cast<std::int64_t>(original.size())) *
               replaced +
           static_cast<std::int64_t>((constant_overhead + translation.size()) * added);
}

std::optional<std::vector<ChangedString>> changed_strings(const Chunk& original,
                                                          const Chunk& translated) {
    Changes changes;
    if (!compare(original.main, translated.main, changes)) {
        return std::nullopt;
    }
    std::vector<ChangedString> changed;
    // A string constant's record: its type byte, its size_t length, its bytes and a zero.
    const std::size_t overhead = 2 + translated.header.size_t_size;
    for (const auto& [texts, places] : changes) {
        changed.push_back({texts.first, texts.second, places.places, places.added, overhead});
    }
    // Ties keep the map's order, by original and then by translation.
    std::ranges::stable_sort(changed, [](const ChangedString& a, const ChangedString& b) {
        return a.growth() > b.growth();
    });
    return changed;
}

}  // namespace qd5::lua
