/*
 * Pads text with spaces to a width counted in bytes; longer text comes back uncut, so a column
 * shifts rather than loses digits.
 */
#pragma once
// Plain-text columns for qd5_archive's tables.

#include <cstddef>
#include <string>

namespace qd5::tool {

inline std::string padded_left(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

inline std::string padded_right(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

}  // namespace qd5::tool
