/*
 * Puts translated texts into a copy of a chunk by rewriting constants and, where one constant
 * needs several texts, the instruction operands that name it. Each place first overwrites its
 * constant with the text of its first store; later stores that need another text are pointed at a
 * constant appended to the function. Appending keeps existing indices valid. A store that cannot
 * be separated is refused with a reason, and a single refusal makes the result carry the
 * unmodified chunk.
 */
#include "lua_chunk/place_translations.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "lua_chunk/instructions.h"

namespace qd5::lua {

namespace {

using namespace instruction;

// Cuts the position at its last space, so "a b 7" gives "a b"; without a space the whole position
// stays.
std::string function_name(const StringPlace& place) {
    const std::string path = place.position.substr(0, place.position.rfind(' '));
    return place.line_defined == 0 ? path + " (the main chunk)"
                                   : path + " (the function defined at line " +
                                         std::to_string(place.line_defined) + ")";
}

// A C operand spends bit 8 on the constant flag, which leaves indices 0..255; Bx reaches 262143.
std::uint32_t last_constant_of(const ConstantSite& site) {
    return site.operand == ConstantSite::Operand::c ? last_rk_constant : last_bx_constant;
}

class Placer {
  public:
    Placer(const Chunk& chunk, const ChunkStrings& strings, const std::vector<EntryText>& texts)
        : original_(chunk), strings_(strings), texts_(texts) {
        result_.chunk = chunk;
    }

    PlacedTranslations run() {
        for (std::size_t i = 0; i < strings_.places.size(); ++i) {
            place(i);
        }
        // Checked after the loop, so one run gathers the refusals of all places.
        if (!result_.refused.empty()) {
            result_.chunk = original_;
        }
        return std::move(result_);
    }

  private:
    // The text store `store` of place `i` gets: its entry's translation, or the original.
    const std::string& text_for(std::size_t i, std::size_t store) const {
        // A later store whose entry is not in the catalogue follows store 0. The recursion ends
        // there, since store 0 skips this branch.
        const EntryText& text = texts_[strings_.entry_under[i][store]];
        if (!text.in_catalogue && store > 0) {
            return text_for(i, 0);
        }
        return text.translation ? *text.translation : strings_.places[i].text;
    }

    void place(std::size_t i) {
        const StringPlace& place = strings_.places[i];
        const std::vector<std::size_t>& entries = strings_.entry_under[i];
        if (entries.empty()) {
            return;  // a string that must stay as it is
        }
        Function& function = function_at(result_.chunk, place.nesting);
        // The first store keeps the constant, with every use no key path accounts for.
        const std::string& kept = text_for(i, 0);
        if (kept != place.text) {
            function.constants[place.constant] = kept;
            ++result_.replaced;
        }
        for (std::size_t store = 1; store < entries.size(); ++store) {
            const std::string& text = text_for(i, store);
            // Compared with the new text, not the original: if store 0 turns "A" into "B" and
            // store 1 stays "A", store 1 needs an added constant holding "A".
            if (text != kept) {
                give_own_constant(i, store, text, function);
            }
        }
    }

    void give_own_constant(std::size_t i, std::size_t store, const std::string& text,
                           Function& function) {
        const StringPlace& place = strings_.places[i];
        const std::vector<ConstantSite>& sites = place.keyed[store].sites;
        // One LOADK may feed stores under two keys, so redirecting it would change both. That is
        // harmless only where the other store wants the same text.
        for (std::size_t other = 0; other < place.keyed.size(); ++other) {
            if (other == store || text_for(i, other) == text) {
                continue;
            }
            for (const ConstantSite& site : sites) {
                if (std::ranges::find(place.keyed[other].sites, site) !=
                    place.keyed[other].sites.end()) {
                    refuse(i, store,
                           "instruction " + std::to_string(site.pc) + " of " +
                               function_name(place) + " loads the text once for msgctxt \"" +
                               key_path_of(place, other) +
                               "\" too: give both the same translation");
                    return;
                }
            }
        }
        // One constant per translation and function: places translated alike share it.
        const auto added = added_.find({&function, text});
        // An added constant goes at the end: with 256 constants the index is 256, which a LOADK
        // can name but a SETTABLE value operand cannot. A reused index needs the same check, as a
        // LOADK may have added it beyond 255.
        const std::size_t index = added != added_.end() ? added->second : function.constants.size();
        // All sites are checked before the function is touched, so a refused store leaves no
        // constant or half of its operands changed.
        for (const ConstantSite& site : sites) {
            if (index > last_constant_of(site)) {
                refuse(i, store,
                       "instruction " + std::to_string(site.pc) + " of " + function_name(place) +
                           " names the text by an operand that reaches constants 0.." +
                           std::to_string(last_constant_of(site)) + ", and the function has " +
                           std::to_string(function.constants.size()) +
                           " already: no constant of its own fits there; give it the "
                           "translation of msgctxt \"" +
                           key_path_of(place, 0) + "\"");
                return;
            }
        }
        if (added == added_.end()) {
            added_.emplace(std::pair(&function, text), index);
            function.constants.emplace_back(text);
            ++result_.added;
        }
        for (const ConstantSite& site : sites) {
            std::uint32_t& word = function.code[site.pc];
            const auto at = static_cast<std::uint32_t>(index);
            // For index 7 the C operand becomes 0x107; without the flag bit it would name register
            // 7.
            word = site.operand == ConstantSite::Operand::c ? with_c(word, rk_constant_bit | at)
                                                            : with_bx(word, at);
        }
        ++result_.replaced;
    }

    void refuse(std::size_t i, std::size_t store, std::string reason) {
        result_.refused.emplace_back(strings_.entry_under[i][store], std::move(reason));
    }

    const Chunk& original_;
    const ChunkStrings& strings_;
    const std::vector<EntryText>& texts_;
    PlacedTranslations result_;
    // Keyed by the function's address inside the result's chunk, which holds while places are
    // processed because only constants and code words change.
    std::map<std::pair<const Function*, std::string>, std::size_t> added_;
};

}  // namespace

PlacedTranslations place_translations(const Chunk& chunk, const ChunkStrings& strings,
                                      const std::vector<EntryText>& texts) {
    return Placer(chunk, strings, texts).run();
}

}  // namespace qd5::lua
