#include "base/sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qd5 {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Vector {
    std::string message;
    const char* digest;
};

// The standard test vectors (FIPS 180-4 examples and the NIST byte-oriented messages): lengths
// that end a block's padding on either side of the length field.
TEST(Sha256, GivesTheStandardDigests) {
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(hex_of(sha256_of(bytes_of(v.message))), v.digest)
            << "message of " << v.message.size() << " bytes";
    }
}

// Every split of messages around one and two blocks gives the digest of the whole.
TEST(Sha256, GivesTheSameDigestWhateverTheMessageIsSplitInto) {
    std::string message;
    for (std::size_t length = 0; length <= 130; ++length) {
        const Sha256Digest whole = sha256_of(bytes_of(message));
        for (std::size_t cut = 0; cut <= length; cut += 7) {
            Sha256 sha;
            sha.update(bytes_of(std::string_view(message).substr(0, cut)));
            sha.update(bytes_of(std::string_view(message).substr(cut)));
            EXPECT_EQ(sha.finish(), whole) << "length " << length << ", cut at " << cut;
        }
        message += static_cast<char>('a' + length % 26);
    }
}

}  // namespace
}  // namespace qd5
