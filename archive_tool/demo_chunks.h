#pragma once
// What the demo archive's four patched entries hold: the sample sources compiled by luac5.1 at
// build time with their debug information (embed_demo_chunks.cmake). Larger than the stripped
// payload bodies, so the installer finds room, and real chunks, so `strings` reads them.

#include <array>
#include <cstdint>
#include <span>

namespace qd5::tool {

struct DemoChunk {
    std::uint32_t name_hash;
    std::span<const std::uint8_t> chunk;
};

extern const std::array<DemoChunk, 4> DEMO_CHUNKS;

}  // namespace qd5::tool
