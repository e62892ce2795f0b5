/*
 * Turns payload text into plain bytes and back, through Base64 and then zlib. Decoding throws
 * PayloadError on a wrong length, a foreign character, non-zero spare bits, a truncated or corrupt
 * stream, or bytes after its end. Both zlib functions move output through a 64 KiB buffer and
 * release the zlib state before they report a failed run.
 */
#include "patch/payload_codec.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace qd5 {

namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real values run from 0 to 63, so 0xFF cannot be mistaken for one.
constexpr std::uint8_t not_base64 = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decoding_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(not_base64);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        // The cast matters where char is signed: a negative index would fall outside the table.
        // sextet casts the same way.
        table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr auto decoding_table = make_decoding_table();

std::uint8_t sextet(char c, std::size_t position) {
    const std::uint8_t value = decoding_table[static_cast<std::uint8_t>(c)];
    if (value == not_base64) {
        throw PayloadError("invalid Base64 character at position " + std::to_string(position));
    }
    return value;
}

}  // namespace

Bytes decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) {
        throw PayloadError("Base64 text of " + std::to_string(text.size()) +
                           " characters is not padded to a multiple of 4");
    }
    std::size_t padding = 0;
    // Counts at most two trailing '='. Any other '=' goes to sextet, which rejects it because the
    // alphabet lacks it.
    while (padding < 2 && text.size() > padding && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        // Only the last group can be short. "QQ==" has 2 chars: 16 and 16 give bits 0x410000, and
        // chars - 1 = 1 byte comes out, 0x41.
        const std::size_t chars = last ? 4 - padding : 4;
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            bits = bits << 6 | (i < chars ? sextet(text[group + i], group + i) : 0u);
        }
        const std::size_t bytes = chars - 1;
        // Shifting down and up again clears the bits below the last byte; a difference means some
        // were set. "QR==" gives 0x411000 against 0x410000 and is refused, so one byte string has
        // just one accepted text.
        if (bytes < 3 && (bits >> (8 * (3 - bytes)) << (8 * (3 - bytes))) != bits) {
            throw PayloadError("Base64 text has non-zero bits after its last byte");
        }
        for (std::size_t i = 0; i < bytes; ++i) {
            out.push_back(static_cast<std::uint8_t>(bits >> (16 - 8 * i)));
        }
    }
    return out;
}

Bytes inflate_zlib(std::span<const std::uint8_t> stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        throw PayloadError("cannot start the zlib inflater");
    }
    // zlib's interface is not const-correct; it never writes through next_in.
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    Bytes out;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    int status = Z_OK;
    // Z_OK means there may be more to do. When the input runs out before the stream ends, inflate
    // can make no progress and returns Z_BUF_ERROR, which ends the loop and is reported as
    // truncation.
    while (status == Z_OK) {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    }
    // The message and the unread count are taken first, so that inflateEnd can run before any of
    // the throws below.
    const std::string zlib_message = z.msg != nullptr ? z.msg : "";
    const uInt left_over = z.avail_in;
    inflateEnd(&z);
    if (status != Z_STREAM_END) {
        throw PayloadError(status == Z_BUF_ERROR ? std::string("zlib stream is truncated")
                                                 : "zlib stream is corrupt: " + zlib_message);
    }
    if (left_over != 0) {
        throw PayloadError(std::to_string(left_over) + " bytes follow the end of the zlib stream");
    }
    return out;
}

Bytes decode_payload(std::string_view body) {
    return inflate_zlib(decode_base64(body));
}

std::string encode_base64(std::span<const std::uint8_t> data) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t group = 0; group < data.size(); group += 3) {
        const std::size_t bytes = std::min<std::size_t>(3, data.size() - group);
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            bits = bits << 8 | (i < bytes ? data[group + i] : 0u);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            // n bytes need n + 1 characters and '=' fills the rest: the single byte 0x41 becomes
            // "QQ==".
            text += i <= bytes ? alphabet[(bits >> (18 - 6 * i)) & 0x3F] : '=';
        }
    }
    return text;
}

Bytes deflate_zlib(std::span<const std::uint8_t> data) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) {
        throw PayloadError("cannot start the zlib deflater");
    }
    // avail_in is 32 bits wide, so a larger input goes in in pieces.
    constexpr std::size_t max_piece = std::size_t{1} << 30;
    std::span<const std::uint8_t> left = data;
    Bytes out;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    int status = Z_OK;
    while (status == Z_OK) {
        // New input is handed over only once zlib has used up the last piece, since next_in is
        // overwritten here.
        if (z.avail_in == 0) {
            const std::size_t piece = std::min(left.size(), max_piece);
            // zlib's interface is not const-correct; it never writes through next_in.
            z.next_in = const_cast<Bytef*>(left.data());
            z.avail_in = static_cast<uInt>(piece);
            left = left.subspan(piece);
        }
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        // left is empty once the last piece has been handed over, and stays so, so Z_FINISH is
        // repeated until Z_STREAM_END as zlib requires. Empty data starts with Z_FINISH at once
        // and still yields a valid stream.
        status = deflate(&z, left.empty() ? Z_FINISH : Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    }
    deflateEnd(&z);
    if (status != Z_STREAM_END) {
        throw PayloadError("zlib deflate failed with status " + std::to_string(status));
    }
    return out;
}

std::string encode_payload(std::span<const std::uint8_t> chunk) {
    return encode_base64(deflate_zlib(chunk));
}

}  // namespace qd5
