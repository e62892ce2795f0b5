#include "po/similarity.h"

#include <algorithm>
#include <cstdint>

#include "base/utf8.h"

namespace qd5::po {

ComparableText::ComparableText(std::string_view utf8) {
    while (!utf8.empty()) {
        // A broken sequence counts as characters of one byte each.
        const Utf8Sequence sequence = next_utf8_sequence(utf8);
        const std::size_t length = sequence.valid ? sequence.length : 1;
        char32_t character = 0;
        for (std::size_t i = 0; i < length; ++i) {
            character = (character << 8) | static_cast<std::uint8_t>(utf8[i]);
        }
        characters_.push_back(character);
        ++classes_[character % classes_.size()];
        utf8.remove_prefix(length);
    }
    sorted_ = characters_;
    std::ranges::sort(sorted_);
}

namespace {

double ratio(std::size_t common, std::size_t total) {
    return total == 0 ? 1.0 : 2.0 * static_cast<double>(common) / static_cast<double>(total);
}

// How many characters the two could have in common in any order: a bound on their subsequence.
std::size_t shared_characters(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
    std::size_t shared = 0;
    for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end();) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++shared;
            ++i;
            ++j;
        }
    }
    return shared;
}

// The characters of their longest common subsequence, row by row of `a`; 0 as soon as what
// the rows left could add no longer takes it above `floor` (a count that cannot be reached).
std::size_t common_subsequence(const std::vector<char32_t>& a, const std::vector<char32_t>& b,
                               double floor) {
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::size_t diagonal = 0;  // the row above, one column left
        for (std::size_t j = 0; j < b.size(); ++j) {
            const std::size_t above = row[j + 1];
            row[j + 1] = a[i] == b[j] ? diagonal + 1 : std::max(above, row[j]);
            diagonal = above;
        }
        if (static_cast<double>(row.back() + a.size() - i - 1) <= floor) {
            return 0;
        }
    }
    return row.back();
}

}  // namespace

double similarity_bound(const ComparableText& a, const ComparableText& b) {
    std::size_t shared = 0;
    for (std::size_t i = 0; i < a.classes_.size(); ++i) {
        shared += std::min(a.classes_[i], b.classes_[i]);
    }
    return ratio(shared, a.size() + b.size());
}

double similarity_above(const ComparableText& a, const ComparableText& b, double floor) {
    const std::size_t total = a.size() + b.size();
    if (ratio(std::min(a.size(), b.size()), total) <= floor ||
        ratio(shared_characters(a.sorted_, b.sorted_), total) <= floor) {
        return 0;
    }
    const double common_floor = floor * static_cast<double>(total) / 2;
    const double found =
        ratio(common_subsequence(a.characters_, b.characters_, common_floor), total);
    return found > floor ? found : 0;
}

}  // namespace qd5::po
