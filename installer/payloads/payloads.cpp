#include "installer/payloads/payloads.h"

#include "installer/payload_codec.h"

// Generated at configure time from the <name hash>.b64 files beside this one.
#include "payload_bodies.h"

namespace qd5 {

const std::array<Payload, 4> PAYLOADS = {{
    {2049330660, body_2049330660},  // system texts, general gamepad mode
    {365555210, body_365555210},    // system texts, PS4 controller mode
    {2123255825, body_2123255825},  // archive and tutorial texts, general gamepad mode
    {1353760567, body_1353760567},  // archive and tutorial texts, PS4 controller mode
}};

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
