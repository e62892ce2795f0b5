#include "archive/cursor.h"

namespace qd5 {

void AccUnpack::require(std::size_t width, std::uint64_t count) const {
    // Division, not multiplication: a count near 2^32 or beyond must not wrap around.
    if (count == 0 || (offset <= data.size() && count <= remaining() / width)) {
        return;
    }
    throw OutOfRangeError("unexpected end of data at offset " + std::to_string(offset) +
                          " while reading " + std::to_string(count) + " x " +
                          std::to_string(width) + " bytes (buffer holds " +
                          std::to_string(data.size()) + ")");
}

}  // namespace qd5
