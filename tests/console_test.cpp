#include "os/console.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "os/console_stream.h"
#include "tests/support/standard_input.h"

namespace qd5::console {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(RepairUtf8, KeepsValidTextAsItIs) {
    const std::string_view valid[] = {
        "",
        "plain ASCII, with a line break\n",
        "[错误] 补丁体积超出预留槽位",
        "知っておきたいこと",
        std::string_view("a\0b", 3),
        // The first and last code point of every sequence length, and around the surrogates.
        "\x7F",
        "\xC2\x80",
        "\xDF\xBF",
        "\xE0\xA0\x80",
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
        "\xEF\xBF\xBF",
        "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF",
    };
    for (const std::string_view text : valid) {
        EXPECT_EQ(repair_utf8(text), text);
    }
}

struct Repair {
    const char* why;
    std::string_view text;
    std::string expected;
};

void expect_repairs(std::span<const Repair> cases) {
    for (const Repair& c : cases) {
        EXPECT_EQ(repair_utf8(c.text), c.expected) << c.why;
    }
}

// Bytes that can never start or continue a valid sequence here each become one U+FFFD.
TEST(RepairUtf8, ReplacesInvalidBytes) {
    const Repair cases[] = {
        {"lone continuation byte", "\x80", R},
        {"continuation byte between letters",
         "a\xBF"
         "b",
         "a" + R + "b"},
        {"overlong slash", "\xC0\xAF", R + R},
        {"overlong two-byte form", "\xC1\xBF", R + R},
        {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", R + R + R + R},
        {"first surrogate", "\xED\xA0\x80", R + R + R},
        {"last surrogate", "\xED\xBF\xBF", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"lead byte 0xF5", "\xF5\x80\x80\x80", R + R + R + R},
        {"byte 0xFF", "\xFF", R},
        {"byte 0xFE", "\xFE", R},
        {"valid text right after", "\xFF中文", R + "中文"},
        {"lone two-byte lead at the end", "ok\xC3", "ok" + R},
    };
    expect_repairs(cases);
}

// A sequence cut short is one maximal invalid subpart and so one U+FFFD, whatever follows.
// Disabled: repair_utf8 still gives one U+FFFD per byte of a cut-off sequence.
TEST(RepairUtf8, ReplacesACutOffSequenceOnce) {
    const Repair cases[] = {
        {"three-byte sequence cut at the end", "a\xE4\xB8", "a" + R},
        {"four-byte sequence cut at the end", "\xF0\x9F\x98", R},
        {"cut before a letter",
         "\xE4\xB8"
         "A",
         R + "A"},
        {"cut before a whole character", "\xE4\xB8\xE4\xB8\xAD", R + "中"},
    };
    expect_repairs(cases);
}

// An Enter pressed while a run works must not answer the closing prompt: what was typed into a
// terminal goes. Input from a file or a pipe is an answer given in advance, and stays.
TEST(DiscardPendingInput, DropsKeysTypedIntoATerminal) {
    if (!test_support::terminal_available()) {
        GTEST_SKIP() << "no console in this process (wine gives one only from a terminal)";
    }
    test_support::ReplacedStandardInput input(test_support::InputKind::terminal);
    input.type("typed during the run\n\n");
    ASSERT_GT(input.pending(), 0u);
    discard_pending_input();
    EXPECT_EQ(input.pending(), 0u);
}

TEST(DiscardPendingInput, LeavesPipedInputAlone) {
    test_support::ReplacedStandardInput input(test_support::InputKind::pipe);
    input.type("y\n");
    discard_pending_input();
    EXPECT_EQ(input.pending(), 2u);
    wait_for_line();
    EXPECT_EQ(input.pending(), 0u);
}

}  // namespace
}  // namespace qd5::console
