#include "po/charset.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qd5::po {

namespace {

// Chinese in its simplified and traditional charsets, and the others PO editors offer for the
// languages around it. Windows numbers GBK and GB2312 alike: 936 is the superset.
constexpr std::array<Charset, 10> charsets = {{
    {"GBK", 936},
    {"GB2312", 936},
    {"CP936", 936},
    {"GB18030", 54936},
    {"BIG5", 950},
    {"CP950", 950},
    {"SHIFT_JIS", 932},
    {"CP932", 932},
    {"EUC-KR", 51949},
    {"ISO-8859-1", 28591},
}};

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

}  // namespace

const Charset* known_charset(std::string_view name) {
    const auto found = std::ranges::find_if(
        charsets, [&](const Charset& charset) { return same_name(charset.name, name); });
    return found == charsets.end() ? nullptr : &*found;
}

std::string known_charset_names() {
    std::string names = "UTF-8";
    for (const Charset& charset : charsets) {
        names += ", " + std::string(charset.name);
    }
    return names;
}

}  // namespace qd5::po
