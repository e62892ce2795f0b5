#pragma once
// How alike two texts are, as msgmerge measures it when it looks for a translation to offer as
// fuzzy (gettext's fstrcmp): 2 * the characters of their longest common subsequence / the
// characters of both, over characters (UTF-8 sequences), not bytes, so that a changed Chinese
// character counts once. 1 for equal texts, 0 for texts sharing nothing.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qd5::po {

// A text made ready for many comparisons.
class ComparableText {
  public:
    explicit ComparableText(std::string_view utf8);

    std::size_t size() const { return characters_.size(); }

  private:
    friend double similarity_bound(const ComparableText&, const ComparableText&);
    friend double similarity_above(const ComparableText&, const ComparableText&, double);

    std::vector<char32_t> characters_;  // each character's bytes packed into one value
    std::vector<char32_t> sorted_;      // the same, in order
    // How many characters fall in each of a few classes (by their value): two texts share at
    // most the smaller count of each class.
    std::array<std::uint32_t, 32> classes_{};
};

// At least as much as `a` and `b` can be alike, from their lengths and the classes of their
// characters: a few dozen steps, so that the full comparisons go to the most promising texts.
double similarity_bound(const ComparableText& a, const ComparableText& b);

// The similarity of `a` and `b` when it is above `floor`, else 0. What the lengths and the
// characters the texts share already rule out is never compared in full: across thousands of
// entries, most pairs end there.
double similarity_above(const ComparableText& a, const ComparableText& b, double floor);

inline double similarity(std::string_view a, std::string_view b) {
    return similarity_above(ComparableText(a), ComparableText(b), -1);
}

}  // namespace qd5::po
