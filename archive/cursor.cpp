#include "archive/cursor.h"

namespace qd5 {

void require_inside(std::size_t offset, std::size_t width, std::uint64_t count, std::size_t size) {
    // Division, not multiplication: a count near 2^32 or beyond must not wrap around.
    if (count == 0 || (offset <= size && count <= (size - offset) / width)) {
        return;
    }
    throw OutOfRangeError("unexpected end of data at offset " + std::to_string(offset) +
                          " while reading " + std::to_string(count) + " x " +
                          std::to_string(width) + " bytes (buffer holds " + std::to_string(size) +
                          ")");
}

void AccUnpack::require(std::size_t width, std::uint64_t count) const {
    require_inside(offset, width, count, data.size());
}

}  // namespace qd5
