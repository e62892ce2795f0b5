/*
 * Holds two checks on a chunk's header: check_widths throws on a field width that is not
 * supported, and starts_as_lua51_chunk looks only at the first five bytes.
 */
#include "lua_chunk/chunk_format.h"

#include <algorithm>
#include <string>

namespace qd5::lua::format {

namespace {

void check_width(std::uint8_t width, const char* field, int offset, bool allow_eight) {
    // Eight bytes pass only where the caller allows them, so an Instruction of 8 is refused while
    // an int of 8 is taken.
    if (width == 4 || (allow_eight && width == 8)) {
        return;
    }
    throw ChunkError("chunk header byte " + std::to_string(offset) + ": " + field + " of " +
                     std::to_string(width) + " bytes; only 4" + (allow_eight ? " or 8" : "") +
                     " are supported");
}

}  // namespace

void check_widths(const ChunkHeader& header) {
    check_width(header.int_size, "int", 7, true);
    check_width(header.size_t_size, "size_t", 8, true);
    // Instructions are decoded as 32-bit words: opcode, A, B, C.
    check_width(header.instruction_size, "Instruction", 9, false);
    check_width(header.number_size, "lua_Number", 10, true);
}

}  // namespace qd5::lua::format

namespace qd5::lua {

bool starts_as_lua51_chunk(std::span<const std::uint8_t> bytes) {
    // Strictly longer than the signature, so the version byte at index 4 exists.
    return bytes.size() > format::signature.size() &&
           std::equal(format::signature.begin(), format::signature.end(), bytes.begin()) &&
           bytes[format::signature.size()] == format::version;
}

}  // namespace qd5::lua
