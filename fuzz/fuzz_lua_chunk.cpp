// The chunk reader on arbitrary bytes. Beyond not crashing or allocating beyond the input's
// measure (scripts/fuzz.sh caps malloc):
//  - the only failure is ChunkError (anything else escapes and aborts);
//  - a chunk it accepts is written back into exactly the input bytes;
//  - the string catalogue of an accepted chunk, written and read back, is accepted as its own;
//  - each entry translated its own way is put in or refused only with TranslationError, and what
//    is put in is a chunk that writes and reads back as itself, one script with the original.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fuzz/property.h"
#include "lua_chunk/changed_strings.h"
#include "lua_chunk/chunk.h"
#include "lua_chunk/string_catalogue.h"
#include "po/po.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qd5::lua;
    using namespace qd5::po;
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

    std::size_t number = 0;
    for (PoEntry& entry : catalogue.entries) {
        if (!entry.is_header()) {
            entry.translation = entry.id + " " + std::to_string(++number);
        }
    }
    std::optional<Translation> own;
    try {
        own =
            apply_translations(*chunk, catalogue, {.percent_changes = true, .code_changes = true});
    } catch (const TranslationError&) {
        return 0;
    }
    qd5::fuzz::require(read_chunk(write_chunk(own->chunk)) == own->chunk,
                       "a translated chunk writes and reads back as itself");
    qd5::fuzz::require(changed_strings(*chunk, own->chunk).has_value(),
                       "a translated chunk is one script with the original");
    return 0;
}
