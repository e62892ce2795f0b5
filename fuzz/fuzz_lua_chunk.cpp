// The chunk reader on arbitrary bytes. Beyond not crashing or allocating beyond the input's
// measure (scripts/fuzz.sh caps malloc):
//  - the only failure is ChunkError (anything else escapes and aborts);
//  - a chunk it accepts is written back into exactly the input bytes;
//  - the string catalogue of an accepted chunk, written and read back, is accepted as its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz/property.h"
#include "lua_chunk/chunk.h"
#include "lua_chunk/po.h"
#include "lua_chunk/string_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qd5::lua;
    const std::span<const std::uint8_t> input(data, size);
    std::optional<Chunk> chunk;
    try {
        chunk = read_chunk(input);
    } catch (const ChunkError&) {
        return 0;
    }
    const qd5::Bytes written = write_chunk(*chunk);
    qd5::fuzz::require(written.size() == size && std::equal(written.begin(), written.end(), data),
                       "a chunk read is written back byte for byte");
    // An instruction may name a constant the function lacks: the catalogue refuses such a chunk.
    PoCatalogue catalogue;
    try {
        catalogue = string_catalogue(*chunk, {"fuzz", "2024-01-01 00:00+0000"});
    } catch (const ChunkError&) {
        return 0;
    }
    const Translation same = apply_translations(*chunk, read_po(write_po(catalogue)));
    qd5::fuzz::require(same.replaced == 0 && same.chunk == *chunk,
                       "a chunk's own untranslated catalogue fits it and changes nothing");
    return 0;
}
