#pragma once
// Payload bodies travel as Base64 text of a zlib stream. Both layers are checked strictly:
// a body that is not exactly right is a broken build, never something to guess around.

#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/errors.h"

namespace qd5 {

class PayloadError : public DataError {
  public:
    explicit PayloadError(const std::string& message,
                          std::source_location where = std::source_location::current())
        : DataError("bad payload", message, where) {}
};

// Standard alphabet, padded to a multiple of 4, no line breaks, unused bits zero.
Bytes decode_base64(std::string_view text);
// One whole zlib stream: header, data, Adler-32 checksum, and nothing after it.
Bytes inflate_zlib(std::span<const std::uint8_t> stream);
// decode_base64 then inflate_zlib.
Bytes decode_payload(std::string_view body);

// Standard alphabet, padded, one line: what decode_base64 accepts.
std::string encode_base64(std::span<const std::uint8_t> data);
// One zlib stream at level 9, zlib's defaults otherwise: the translators' bodies have always
// been packed that way, so the same chunk gives the same body.
Bytes deflate_zlib(std::span<const std::uint8_t> data);
// deflate_zlib then encode_base64: a body decode_payload turns back into `chunk`.
std::string encode_payload(std::span<const std::uint8_t> chunk);

}  // namespace qd5
