#include "lua_chunk/changed_strings.h"

#include <algorithm>
#include <map>
#include <utility>

namespace qd5::lua {

namespace {

using Changes = std::map<std::pair<std::string, std::string>, std::size_t>;

// False when the functions are not the same function of one script.
bool compare(const Function& original, const Function& translated, Changes& changes) {
    if (original.constants.size() != translated.constants.size() ||
        original.functions.size() != translated.functions.size() ||
        original.code != translated.code) {
        return false;
    }
    for (std::size_t k = 0; k < original.constants.size(); ++k) {
        const Constant& before = original.constants[k];
        const Constant& after = translated.constants[k];
        if (before.index() != after.index()) {
            return false;
        }
        const auto* text = std::get_if<std::string>(&before);
        if (text != nullptr && *text != std::get<std::string>(after)) {
            ++changes[{*text, std::get<std::string>(after)}];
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
    return (static_cast<std::int64_t>(translation.size()) -
            static_cast<std::int64_t>(original.size())) *
           static_cast<std::int64_t>(places);
}

std::optional<std::vector<ChangedString>> changed_strings(const Chunk& original,
                                                          const Chunk& translated) {
    Changes changes;
    if (!compare(original.main, translated.main, changes)) {
        return std::nullopt;
    }
    std::vector<ChangedString> changed;
    for (const auto& [texts, places] : changes) {
        changed.push_back({texts.first, texts.second, places});
    }
    std::ranges::stable_sort(changed, [](const ChangedString& a, const ChangedString& b) {
        return a.growth() > b.growth();
    });
    return changed;
}

}  // namespace qd5::lua
