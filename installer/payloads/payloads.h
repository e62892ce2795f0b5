#pragma once
// The replacement contents this installer carries, in the order they are written.

#include <array>
#include <cstdint>
#include <string_view>

namespace qd5 {

struct Payload {
    std::uint32_t name_hash;  // of the archive entry whose slot receives the body
    std::string_view body;    // Base64 text of a zlib stream
};

extern const std::array<Payload, 4> PAYLOADS;

}  // namespace qd5
