#pragma once
// The replacement contents this installer carries, in the order they are written.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "patch/replacement.h"

namespace qd5 {

struct Payload {
    std::uint32_t name_hash;  // of the archive entry whose slot receives the body
    std::string_view body;    // Base64 text of a zlib stream
};

extern const std::array<Payload, 4> PAYLOADS;

// PAYLOADS decoded, in the same order: what an installation writes. Throws PayloadError for a
// body that does not decode.
const std::vector<Replacement>& payload_replacements();

}  // namespace qd5
