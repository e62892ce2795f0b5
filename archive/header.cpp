/*
 * Converts the archive's header between its scrambled stored bytes and an ArchiveHeader. The
 * functions taking a span or returning Bytes do the conversion, and those taking a File add only
 * the reading or writing. The same cipher call scrambles and unscrambles, and it is given the
 * position in the file where its bytes start, so a part of the header can be decoded alone.
 */
#include "archive/header.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "archive/crypt.h"
#include "archive/cursor.h"
#include "base/bytes.h"
#include "base/errors.h"

namespace qd5 {

namespace {

constexpr std::string_view signature = "bin.";
// dir_names_pos, file_names_pos, data_pos, data_pos_copy.
using FieldsLayout = Layout<u32, u32, u64, u64>;
constexpr std::uint64_t fields_position = signature.size();
constexpr std::size_t fields_size = FieldsLayout::width;  // the reserved bytes after are optional
// 4 + 24 = 28 of the 32 bytes. This also keeps the fill length in stored_header from wrapping
// below zero.
static_assert(fields_position + fields_size <= header_size);

}  // namespace

bool has_signature(std::span<const std::uint8_t> stored) {
    const auto first = stored.first(std::min(stored.size(), signature.size()));
    const Bytes plain = crypt_native(first, mwk_key, 0);
    // Compares lengths too, so a short but matching start such as "bin" fails.
    return std::equal(plain.begin(), plain.end(), signature.begin(), signature.end());
}

ArchiveHeader parse_header(std::span<const std::uint8_t> stored) {
    if (stored.size() < fields_position + fields_size) {
        throw ShortReadError("the archive's header ends after " + std::to_string(stored.size()) +
                             " bytes, before its fields end at " +
                             std::to_string(fields_position + fields_size));
    }
    // Starts at 4, not 0, to match stored_header, which scrambles the whole header from position
    // 0.
    const Bytes plain =
        crypt_native(stored.subspan(fields_position, fields_size), mwk_key, fields_position);
    AccUnpack cursor(plain);
    ArchiveHeader header;
    std::tie(header.dir_names_pos, header.file_names_pos, header.data_pos, header.data_pos_copy) =
        cursor.unpack<FieldsLayout>();
    return header;
}

Bytes stored_header(const ArchiveHeader& header) {
    Bytes plain(signature.begin(), signature.end());
    // data_pos_copy is never trusted: both data-start fields get data_pos.
    FieldsLayout::store(plain, std::tie(header.dir_names_pos, header.file_names_pos,
                                        header.data_pos, header.data_pos));
    // The fill is added before scrambling, so the reserved bytes are zero only once unscrambled.
    append_zeros(plain, header_size - plain.size());
    return crypt_native(plain, mwk_key, 0);
}

bool check_signature(File& archive) {
    std::array<std::uint8_t, signature.size()> stored{};
    const std::size_t got = archive.read_some_at(0, stored);
    // Only the bytes really read are passed on, so the array's zero fill is never taken for file
    // contents.
    return has_signature(std::span(stored).first(got));
}

ArchiveHeader read_header(File& archive) {
    // The first 4 bytes stay zero and unread; they only keep the fields at the offsets
    // parse_header expects.
    std::array<std::uint8_t, fields_position + fields_size> stored{};
    archive.read_at(fields_position, std::span(stored).subspan(fields_position));
    return parse_header(stored);
}

void write_header(File& archive, const ArchiveHeader& header) {
    archive.write_at(0, stored_header(header));
}

}  // namespace qd5
