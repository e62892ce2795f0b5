/*
 * Exercises the payload codec from the inside out: strict base64 first, then zlib streams, then
 * the real bodies in PAYLOADS, where decode_payload and encode_payload are tested whole. Valid
 * input is compared with fixed vectors or sent through the encoder and back; damaged input must
 * throw PayloadError, and an exception of another type fails the test too. The tests share helpers
 * and a constant table but no mutable state, so they can run alone or in any order.
 */
#include "patch/payload_codec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "patch/payloads.h"
#include "tests/support/test_bytes.h"

namespace qd5 {
namespace {

using test_support::pattern_bytes;

// Copies by iterator range, so zero bytes are kept and the length is unchanged; building from a C
// string would stop at the first zero.
std::string as_text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// ---- Base64 ------------------------------------------------------------------------------------

struct Base64Vector {
    std::string_view text;
    // Raw bytes, not necessarily printable. A value holding a zero byte needs an explicit length,
    // as in the last row.
    std::string_view plain;
};

// Read in both directions, so each text must be the one canonical encoding of its plain bytes.
// "Zg==" shows the padding: Z is 25 and g is 32, giving bits 011001 100000; the first eight are
// 0x66, "f", and the four left over are zero.
const Base64Vector base64_vectors[] = {
    {"", ""},
    {"Zg==", "f"},
    {"Zm8=", "fo"},
    {"Zm9v", "foo"},
    {"Zm9vYg==", "foob"},
    {"Zm9vYmE=", "fooba"},
    {"Zm9vYmFy", "foobar"},
    // The last two letters of the alphabet, and bytes with the high bit set or zero.
    {"+/+/", "\xFB\xFF\xBF"},
    {"AP8A", std::string_view("\0\xFF\0", 3)},
};

TEST(DecodeBase64, DecodesKnownVectors) {
    for (const Base64Vector& vector : base64_vectors) {
        EXPECT_EQ(as_text(decode_base64(vector.text)), vector.plain) << '"' << vector.text << '"';
    }
}

TEST(EncodeBase64, EncodesKnownVectors) {
    for (const Base64Vector& vector : base64_vectors) {
        EXPECT_EQ(encode_base64(test_support::text_bytes(vector.plain)), vector.text)
            << '"' << vector.text << '"';
    }
}

// Every remainder of the last group, and every byte value, comes back through the decoder.
TEST(EncodeBase64, RoundTripsEveryLength) {
    Bytes all_values(256);
    for (std::size_t i = 0; i < all_values.size(); ++i) {
        all_values[i] = static_cast<std::uint8_t>(i);
    }
    // 256 is 85 groups of three plus one byte, so this text also ends in a padded group.
    EXPECT_EQ(decode_base64(encode_base64(all_values)), all_values);
    for (std::size_t size = 0; size <= 40; ++size) {
        const Bytes data = pattern_bytes(size, static_cast<std::uint32_t>(size));
        EXPECT_EQ(decode_base64(encode_base64(data)), data) << size << " bytes";
    }
}

// A lenient decoder would skip or guess at such input and return bytes; here each text must be
// refused outright.
TEST(DecodeBase64, RejectsAnythingButStrictPaddedText) {
    struct Bad {
        const char* why;
        std::string_view text;
    };
    // Most rows break a single rule. "Zh==" has correct length and padding, but h is 33, 100001,
    // so the four bits after "f" are 0001 instead of zero. "A===" leaves no stray bits, since A is
    // 0, so only a check on the padding count can refuse it.
    const Bad cases[] = {
        {"one character", "Z"},
        {"unpadded one byte", "Zg"},
        {"unpadded two bytes", "Zm9"},
        {"five characters", "Zm9vY"},
        {"one padding character short", "Zg="},
        {"trailing line break", "Zm9v\n"},
        {"padding in the middle", "Zg==Zm9v"},
        {"padding inside a group", "Zm=v"},
        {"three padding characters", "Z==="},
        {"three padding characters, no bits set", "A==="},
        {"only padding", "===="},
        {"space", "Zm9 "},
        {"line break inside", "Zm\n9"},
        {"carriage return", "Zm9\r"},
        {"URL-safe minus", "Zm-v"},
        {"URL-safe underscore", "Zm_v"},
        {"non-ASCII letter", "Zm\xC3\xA9"},
        {"byte 0xFF", "Zm9\xFF"},
        {"NUL", std::string_view("Zm\0v", 4)},
        {"non-zero bits after one byte", "Zh=="},
        {"non-zero bits after two bytes", "Zm9="},
    };
    for (const Bad& bad : cases) {
        EXPECT_THROW(decode_base64(bad.text), PayloadError) << bad.why;
    }
}

// ---- zlib --------------------------------------------------------------------------------------

Bytes sample_plain() {
    // Repeated text gives the compressor a match to find, and the 3000 noise bytes make the stream
    // long enough to cut or alter in distinct places.
    Bytes plain = test_support::text_bytes("a sample that compresses, a sample that compresses. ");
    const Bytes noise = pattern_bytes(3000, 11);
    plain.insert(plain.end(), noise.begin(), noise.end());
    return plain;
}

TEST(DeflateAndInflateZlib, RoundTripStreamsOfEverySize) {
    struct Case {
        const char* what;
        Bytes plain;
    };
    // The inflater works in 64 KiB pieces: sizes around and well past one piece matter.
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"exactly one output piece", pattern_bytes(64 * 1024, 1)},
        {"several pieces of noise", pattern_bytes(200'000, 2)},
        {"1 MiB of zeros from a tiny stream", Bytes(1024 * 1024, 0)},
    };
    // Exactly 64 KiB fills one piece with nothing left over, so the end of the stream must still
    // be noticed; 200,000 bytes take three full pieces and a partial fourth.
    for (const Case& c : cases) {
        EXPECT_EQ(inflate_zlib(deflate_zlib(c.plain)), c.plain) << c.what;
    }
}

TEST(InflateZlib, RejectsCorruptStreams) {
    // Each case damages its own fresh copy, so one fault cannot hide another.
    const Bytes good = deflate_zlib(sample_plain());

    Bytes bad_header = good;
    bad_header[1] ^= 0x01;  // header check no longer a multiple of 31
    EXPECT_THROW(inflate_zlib(bad_header), PayloadError) << "header check";

    Bytes reserved_block = good;
    reserved_block[2] |= 0x06;  // block type 3 does not exist
    EXPECT_THROW(inflate_zlib(reserved_block), PayloadError) << "block type";

    // A valid header that asks for a preset dictionary we can never supply.
    const Bytes needs_dictionary = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00};
    EXPECT_THROW(inflate_zlib(needs_dictionary), PayloadError) << "preset dictionary";
}

TEST(InflateZlib, RejectsAWrongChecksum) {
    const Bytes good = deflate_zlib(sample_plain());
    // A zlib stream ends with a four-byte Adler-32 of the plain data. Flipping a bit in each of
    // those bytes in turn shows that all four are compared.
    for (std::size_t from_end = 1; from_end <= 4; ++from_end) {
        Bytes stream = good;
        stream[stream.size() - from_end] ^= 0x20;
        EXPECT_THROW(inflate_zlib(stream), PayloadError) << "byte " << from_end << " from the end";
    }
}

TEST(InflateZlib, RejectsTruncatedStreams) {
    const Bytes small = deflate_zlib(sample_plain());
    const Bytes large = deflate_zlib(Bytes(1024 * 1024, 0x33));  // output outgrows one piece
    struct Case {
        const char* what;
        // A reference, so the streams must outlive the table; both are declared before it.
        const Bytes& stream;
        // Number of leading bytes left in place.
        std::size_t kept;
    };
    // With the last four bytes gone the compressed data is still complete and would yield the full
    // plain bytes, so success must depend on reaching the end of the checksum, not on the output
    // alone.
    const Case cases[] = {
        {"nothing", small, 0},
        {"header only", small, 2},
        {"half", small, small.size() / 2},
        {"checksum cut", small, small.size() - 2},
        {"checksum missing", small, small.size() - 4},
        {"last byte missing", small, small.size() - 1},
        {"large stream cut in the middle", large, large.size() / 2},
    };
    for (const Case& c : cases) {
        const Bytes stream(c.stream.begin(),
                           c.stream.begin() + static_cast<std::ptrdiff_t>(c.kept));
        EXPECT_THROW(inflate_zlib(stream), PayloadError) << c.what;
    }
}

TEST(InflateZlib, RejectsDataAfterTheEnd) {
    const Bytes good = deflate_zlib(sample_plain());

    Bytes one_more = good;
    one_more.push_back(0x00);
    EXPECT_THROW(inflate_zlib(one_more), PayloadError) << "one byte";

    // An inflater that stops at the first end marker would return the first copy's data and
    // silently drop the second.
    Bytes two_streams = good;
    two_streams.insert(two_streams.end(), good.begin(), good.end());
    EXPECT_THROW(inflate_zlib(two_streams), PayloadError) << "a second stream";
}

// ---- The bodies this installer carries ---------------------------------------------------------

TEST(Payloads, EveryBodyDecodesToACompiledLuaChunk) {
    // Escape, "Lua", then 0x51 for version 5.1. The size check below demands at least one byte
    // beyond these five.
    constexpr std::string_view lua51_signature = "\x1bLuaQ";
    std::set<std::uint32_t> hashes;
    for (const Payload& row : PAYLOADS) {
        SCOPED_TRACE("hash " + std::to_string(row.name_hash));
        const std::string chunk = as_text(decode_payload(row.body));
        EXPECT_GT(chunk.size(), lua51_signature.size());
        EXPECT_TRUE(chunk.starts_with(lua51_signature));
        // insert reports false in second when the hash is already in the set, which catches two
        // rows aimed at the same entry.
        EXPECT_TRUE(hashes.insert(row.name_hash).second) << "hash appears twice";
    }
}

// The bodies were packed by the translators' earlier tool; packing their chunks again must give
// the same text, or a rebuilt body would differ from the one that was reviewed.
TEST(Payloads, EncodingAChunkAgainGivesItsBodyBackExactly) {
    for (const Payload& row : PAYLOADS) {
        // Compares the packed text, not the chunk: an encoder that produced different but still
        // decodable text would fail here.
        EXPECT_EQ(encode_payload(decode_payload(row.body)), row.body) << "hash " << row.name_hash;
    }
}

}  // namespace
}  // namespace qd5
