#include "patch/payloads.h"

#include <algorithm>

#include "patch/payload_codec.h"

// Generated at configure time from the <name hash>.b64 files of the release's bodies.
#include "payload_bodies.h"

namespace qd5 {

namespace {

// The order an installation writes in, and what each body is.
constexpr std::array<std::uint32_t, 4> table_order = {
    2049330660,  // system texts, general gamepad mode
    365555210,   // system texts, PS4 controller mode
    2123255825,  // archive and tutorial texts, general gamepad mode
    1353760567,  // archive and tutorial texts, PS4 controller mode
};

// A body without a row, or a row without a body, does not compile.
consteval std::array<Payload, table_order.size()> in_table_order() {
    static_assert(payload_bodies.size() == table_order.size(),
                  "the payload folder holds a body for every row of the table, and no other");
    std::array<Payload, table_order.size()> rows{};
    for (std::size_t i = 0; i < table_order.size(); ++i) {
        const auto* body =
            std::find_if(payload_bodies.begin(), payload_bodies.end(),
                         [&](const Payload& p) { return p.name_hash == table_order[i]; });
        if (body == payload_bodies.end()) {
            throw "a row of the table has no body in the payload folder";
        }
        rows[i] = *body;
    }
    return rows;
}

}  // namespace

const std::array<Payload, 4> PAYLOADS = in_table_order();

const std::vector<Replacement>& payload_replacements() {
    static const std::vector<Replacement> decoded = [] {
        std::vector<Replacement> rows;
        for (const Payload& row : PAYLOADS) {
            rows.push_back({row.name_hash, decode_payload(row.body)});
        }
        return rows;
    }();
    return decoded;
}

}  // namespace qd5
