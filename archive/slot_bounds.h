#pragma once
// Whether a slot, or any stretch of bytes, lies inside a file: the one test every reader and
// writer of slots asks. Offsets and sizes come from the archive, so no sum of them may wrap.

#include <cstdint>

#include "archive/header.h"

namespace qd5 {

// Whether `length` bytes from `position` lie inside `size` bytes: `length > remaining`, never
// `position + length > size`.
constexpr bool lies_inside(std::uint64_t position, std::uint64_t length, std::uint64_t size) {
    return position <= size && length <= size - position;
}

// Whether the first `length` bytes of the slot at data offset `offset` lie inside a file of
// `file_size` bytes; never where the data region itself starts past the end.
constexpr bool slot_lies_inside(const ArchiveHeader& header, std::uint64_t offset,
                                std::uint64_t length, std::uint64_t file_size) {
    return lies_inside(header.data_pos, offset, file_size) &&
           lies_inside(header.data_pos + offset, length, file_size);
}

}  // namespace qd5
