// PO catalogues: what translators' tools write is read as they meant it, and any bytes come back
// from our own writing exactly.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "po/carry_over.h"
#include "po/charset.h"
#include "po/po.h"
#include "po/similarity.h"

namespace qd5::po {
namespace {

TEST(Po, ReadsWhatTranslatorsToolsWrite) {
    // The first two lines carry a byte order mark and CRLF ends, the later ones plain LF. If the
    // reader kept either the mark or the carriage returns, the header's translator comment below
    // would not compare equal.
    const std::string text =
        "\xEF\xBB\xBF# translator's note\r\n"
        "msgid \"\"\r\n"
        "msgstr \"\"\r\n"
        "\"Language: zh_CN\\n\"\r\n"
        "\"Content-Type: text/plain; charset=UTF-8\\n\"\r\n"
        "\r\n"
        "#. uses: value\n"
        "#. in the main chunk\n"
        "#: demo.lua:3\n"
        "#, fuzzy, lua-format\n"
        "#| msgid \"Old\"\n"
        "msgctxt \"main k1\"\n"
        "msgid \"\"\n"
        "\"first line\\n\"\n"
        "\"second \\\"line\\\"\"\n"
        "msgstr \"tab\\there\\\\ \\101\\x42\\0\"\n"
        "\n"
        "#, fuzzy\n"
        "#~| msgid \"went\"\n"
        "#~ msgid \"gone\"\n"
        "#~ msgstr \"\"\n"
        "#~ \"weg\"\n"
        "\n"
        "msgctxt \"main/0 k0\"\n"
        "msgid \"Hi\"\n"
        "msgstr \"你好\"\n";
    const PoCatalogue catalogue = read_po(text);
    // Four entries: the header, the live one with context "main k1", the obsolete one and the
    // last. The "#|" and "#~|" lines hold previous msgids, so they must start no entry of their
    // own.
    ASSERT_EQ(catalogue.entries.size(), 4u);

    const PoEntry& header = catalogue.entries[0];
    EXPECT_TRUE(header.is_header());
    EXPECT_EQ(header.translator_comments, std::vector<std::string>{"translator's note"});
    EXPECT_EQ(header.translation, "Language: zh_CN\nContent-Type: text/plain; charset=UTF-8\n");

    const PoEntry& entry = catalogue.entries[1];
    EXPECT_EQ(entry.extracted_comments,
              (std::vector<std::string>{"uses: value", "in the main chunk"}));
    EXPECT_EQ(entry.references, std::vector<std::string>{"demo.lua:3"});
    EXPECT_EQ(entry.flags, (std::vector<std::string>{"fuzzy", "lua-format"}));
    EXPECT_TRUE(entry.has_flag("fuzzy"));
    EXPECT_EQ(entry.context, "main k1");
    // The empty string after msgid and the two strings under it are joined with nothing between;
    // the line break comes from the escape in the first.
    EXPECT_EQ(entry.id, "first line\nsecond \"line\"");
    // Octal 101 is 65, "A", and hex 42 is 66, "B". The length is given because the text ends in a
    // NUL, which a plain C string would drop: 3 + 1 + 4 + 1 + 1 + 2 + 1 = 13.
    EXPECT_EQ(entry.translation, std::string("tab\there\\ AB\0", 13));
    EXPECT_EQ(entry.line, 12u);

    // The obsolete entry is kept with its flag, apart from the live ones.
    const PoEntry& obsolete = catalogue.entries[2];
    EXPECT_TRUE(obsolete.obsolete);
    EXPECT_EQ(obsolete.flags, std::vector<std::string>{"fuzzy"});
    EXPECT_EQ(obsolete.id, "gone");
    // A string continued under "#~" joins the obsolete msgstr just as a live one does, so the
    // empty string plus "weg" gives "weg".
    EXPECT_EQ(obsolete.translation, "weg");
    // Compared with the first writing rather than with the source text, whose mark, line ends and
    // string breaks need not survive. What must hold is that a second reading and writing changes
    // nothing more.
    EXPECT_EQ(write_po(read_po(write_po(catalogue))), write_po(catalogue));

    const PoEntry& last = catalogue.entries[3];
    EXPECT_FALSE(last.obsolete);
    // The fuzzy flag of the obsolete entry just before must not carry into this one.
    EXPECT_TRUE(last.flags.empty());
    EXPECT_EQ(last.context, "main/0 k0");
    EXPECT_EQ(last.translation, "你好");
}

TEST(Po, AnyTextComesBackAsItWasAndControlBytesAsEscapes) {
    // The last text is split in the source because "\x017" would be a single hex escape. It also
    // tests the writer: an escape for byte 1 written too short would swallow the digit 7 when read
    // back.
    const std::vector<std::string> texts = {
        "",
        "plain",
        "中文与 emoji \xF0\x9F\x98\x80",
        "two\nlines\n",
        "ends in a break\n",
        "\n\nbreaks first",
        "tab\t quote\" backslash\\ bell\a del\x7F",
        std::string("nul\0inside", 10),
        "octal then digit \x01"
        "7",
    };
    PoCatalogue catalogue;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        PoEntry entry;
        // A context of its own keeps entry 0, whose id is the empty text, from being the header,
        // which in a PO file is an empty msgid without context.
        entry.context = "main k" + std::to_string(i);
        entry.id = texts[i];
        // Paired from the other end, so that each text is tried both as id and as translation:
        // with nine texts, entry 0 gets texts[8], and entry 4 gets its own.
        entry.translation = texts[texts.size() - 1 - i];
        entry.flags = {"lua-format"};
        entry.extracted_comments = {"uses: value"};
        catalogue.entries.push_back(entry);
    }
    const std::string written = write_po(catalogue);
    // The byte must be unsigned: where char is signed, the bytes of the Chinese text would be
    // negative and fail the test against 0x20.
    for (const unsigned char c : written) {
        // No control bytes but line breaks.
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << int(c);
    }
    const PoCatalogue read_back = read_po(written);
    ASSERT_EQ(read_back.entries.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(read_back.entries[i].id, texts[i]) << i;
        EXPECT_EQ(read_back.entries[i].translation, texts[texts.size() - 1 - i]) << i;
        EXPECT_EQ(read_back.entries[i].flags, catalogue.entries[i].flags);
    }
    EXPECT_EQ(write_po(read_back), written);
}

TEST(Po, ACommentWithLineBreaksIsWrittenAsSeveralComments) {
    PoCatalogue catalogue;
    PoEntry entry;
    // Written as it stands, the piece after the line break would be read as a msgid keyword. Split
    // at both "\n" and "\r", the reference gives three comments and the entry stays one.
    entry.references = {"@first\nmsgid \"x\"\r:1"};
    entry.id = "a";
    catalogue.entries.push_back(entry);
    const PoCatalogue read_back = read_po(write_po(catalogue));
    ASSERT_EQ(read_back.entries.size(), 1u);
    EXPECT_EQ(read_back.entries[0].references,
              (std::vector<std::string>{"@first", "msgid \"x\"", ":1"}));
    EXPECT_EQ(read_back.entries[0].id, "a");
}

TEST(Po, CarriageReturnsEndingACommentLineAreLineEndsNotText) {
    // The runs of carriage returns differ in length, and a space stands before one of them. None
    // of it may end up in the last flag or the reference, nor make the msgid line malformed.
    const PoCatalogue read =
        read_po("#, fuzzy, c-format\r\r\r\n#: a.lua:1 \r\r\nmsgid \"a\"\r\r\nmsgstr \"\"\n");
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].flags, (std::vector<std::string>{"fuzzy", "c-format"}));
    EXPECT_EQ(read.entries[0].references, std::vector<std::string>{"a.lua:1"});
    EXPECT_EQ(write_po(read_po(write_po(read))), write_po(read));
}

TEST(Po, MalformedTextIsRefusedNamingTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"msgid \"a\"\nmsgstr \"b", "line 2: expected a string"},
        {"msgid \"a\"\nmsgstr \"b\"\nfoo \"c\"", "line 3: unknown keyword"},
        {"msgstr \"b\"", "line 1: msgstr out of order"},
        {"msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"\"", "line 3: entry has a msgid but no msgstr"},
        {"msgid \"a\"\nmsgid_plural \"as\"", "line 2: plural forms"},
        {"msgid \"a\\q\"\nmsgstr \"\"", "line 1: unknown escape \\q"},
        {"msgid \"a\\\"\nmsgstr \"\"", "line 1: string ends in a lone backslash"},
        {"msgid \"a\"b\"\nmsgstr \"\"", "line 1: unescaped double quote"},
        {"msgid \"\\777\"\nmsgstr \"\"", "line 1: escape names a value above 255"},
        {"\"orphan\"", "line 1: a string continues no keyword"},
        {"msgid \"a\"", "line 1: entry has no msgstr"},
    };
    for (const auto& [text, message] : cases) {
        try {
            read_po(text);
            // This failure does not end the test, so the remaining cases still run. An exception
            // other than PoError is not caught here and fails the test as a whole.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const PoError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos)
                << text << " gave: " << error.what();
        }
    }
}

// Bytes that are not UTF-8, for the writer and the reader alike.
const std::vector<std::string> not_utf8 = {
    "\xFF\xFE invalid",        "cut \xE4\xB8", "overlong \xC0\xAF", "surrogate \xED\xA0\x80",
    "beyond \xF4\x90\x80\x80",
};

TEST(Po, BytesThatAreNotUtf8AreRefusedNamingTheLine) {
    for (const std::string& text : not_utf8) {
        PoCatalogue catalogue;
        catalogue.entries.push_back({});
        catalogue.entries[0].id = "a";
        catalogue.entries[0].translation = text;
        EXPECT_THROW(write_po(catalogue), PoError) << text;
        // The bytes are tried raw, and once as the escape \377, which is byte 255. The escape is
        // plain ASCII in the file, so the check has to look at the text after escapes are decoded.
        for (const std::string& written : {text, std::string("\\377")}) {
            const std::string po = "msgid \"a\"\nmsgstr \"\"\n\"ok \"\n\"" + written + "\"\n";
            try {
                read_po(po);
                ADD_FAILURE() << "accepted: " << po;
            } catch (const PoError& error) {
                EXPECT_NE(
                    std::string(error.what()).find("line 4: msgstr holds bytes that are not UTF-8"),
                    std::string::npos)
                    << error.what();
            }
        }
    }
}

std::string refusal_of(const std::string& text) {
    try {
        read_po(text);
    } catch (const PoError& error) {
        return error.what();
    }
    // None of the messages searched for occurs in this text, so a catalogue that is wrongly
    // accepted fails the caller's search.
    return "(accepted)";
}

std::string in_charset(const std::string& charset, const std::string& translation) {
    return "msgid \"\"\nmsgstr \"\"\n\"Language: zh_CN\\n\"\n\"Content-Type: text/plain; charset=" +
           charset + "\\n\"\n\nmsgctxt \"title\"\nmsgid \"Title\"\nmsgstr \"" + translation +
           "\"\n";
}

TEST(Po, TheHeadersCharsetIsReadAsUtf8) {
    // Names are matched whatever their case. The last four GB18030 bytes, 90 30 81 30, are one
    // character, U+10000, which takes four bytes in UTF-8 as well.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"UTF-8", "中文", "中文"},
        {"utf-8", "中文", "中文"},
        {"GBK", "\xD6\xD0\xCE\xC4", "中文"},
        {"gb2312", "\xD6\xD0\xCE\xC4", "中文"},
        {"GB18030", "\xD6\xD0\xCE\xC4\x90\x30\x81\x30", "中文\xF0\x90\x80\x80"},
        // The second byte of each is a backslash: converted before any escape is read.
        {"Big5", "\xB3\x5C\xA5\x5C", "許功"},
    };
    for (const auto& [charset, bytes, utf8] : cases) {
        SCOPED_TRACE(charset);
        const Charset* known = known_charset(charset);
        // Only a charset that is known but cannot be converted here is excused. An unknown name
        // goes on to read_po, whose refusal then fails the test.
        if (known != nullptr && !charset_available(*known)) {
            // wine 8 has no code page 54936: then the refusal says so.
            EXPECT_NE(refusal_of(in_charset(charset, bytes)).find("this system cannot convert"),
                      std::string::npos);
            continue;
        }
        const PoCatalogue catalogue = read_po(in_charset(charset, bytes));
        ASSERT_EQ(catalogue.entries.size(), 2u);
        EXPECT_EQ(catalogue.entries[1].translation, utf8);
        EXPECT_EQ(catalogue.entries[1].context, "title");
    }
}

TEST(Po, ACharsetThatIsUnknownOrNotMatchedIsRefusedByName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {in_charset("KOI8-R", "x"), "charset \"KOI8-R\", which this reader does not take"},
        {in_charset("CHARSET", "x"), "charset \"CHARSET\""},
        {in_charset("GBK", "\xD6\xD0\xFF"), "line 8: not valid GBK text"},
        {in_charset("UTF-8", "\xD6\xD0"), "line 8: msgstr holds bytes that are not UTF-8"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_NE(refusal_of(text).find(message), std::string::npos) << refusal_of(text);
    }
}

TEST(Po, SimilarityIsMsgmergesRatioOverCharacters) {
    struct Case {
        const char* a;
        const char* b;
        // The result counts only if it is above this; otherwise 0 comes back. A floor of -1 lies
        // below any ratio, so it asks for the plain value.
        double floor;
        double expected;
    };
    // The ratio is twice the characters shared in order over the sum of both lengths: 21 and 22
    // characters sharing 21 give 42/43, and 4 and 5 sharing 4 give 8/9. "dcba" and "abcd" share
    // one in order, 2/8, which is under the floor of 0.5.
    const std::vector<Case> cases = {
        {"Establish a beachhead", "Establish a beachhead.", -1, 42.0 / 43},
        {"kitten", "sitting", -1, 8.0 / 13},  // k-i-t-t-e-n and s-i-t-t-i-n-g share "ittn"
        {"kitten", "sitting", 0.6, 8.0 / 13},
        {"kitten", "sitting", 8.0 / 13, 0},  // not above its floor
        {"Same", "Same", 0.99, 1},
        {"abc", "xyz", -1, 0},
        // One character each, two of their three bytes alike: nothing in common.
        {"一", "丁", -1, 0},
        {"开始游戏", "开始新游戏", -1, 8.0 / 9},
        {"Go", "Go to the next level", 0.6, 0},  // ruled out by the lengths alone
        {"dcba", "abcd", 0.5, 0},                // the same characters, one in order
    };
    for (const Case& test : cases) {
        const ComparableText a(test.a);
        const ComparableText b(test.b);
        EXPECT_DOUBLE_EQ(similarity_above(a, b, test.floor), test.expected)
            << test.a << " / " << test.b << " above " << test.floor;
        // The cheap bound never rules out what the full comparison would find.
        EXPECT_GE(similarity_bound(a, b), similarity(test.a, test.b)) << test.a << " / " << test.b;
    }
}

// Each entry still empty is offered a left-over translation of its text before any is offered
// twice; once they are used up, the text's first translation.
TEST(Po, LeftOverTranslationsOfATextAreOfferedBeforeItsFirst) {
    const auto entry = [](const char* context, const char* translation) {
        PoEntry made;
        made.context = context;
        made.id = "Hi";
        made.translation = translation;
        return made;
    };
    PoCatalogue previous;
    // The order matters: "a" comes first, so its translation is the one offered again once "x" has
    // been used.
    previous.entries = {entry("a", "甲"), entry("x", "乙")};
    PoCatalogue fresh;
    fresh.entries = {entry("a", ""), entry("b", ""), entry("c", "")};
    carry_over(fresh, previous, {},
               {.renamed = {}, .why_left = [](std::string_view) { return LeftOver::vanished; }});
    // Entry "a" has its own context in the previous catalogue, which leaves only "x" over. "b"
    // takes that one, and "c", finding none left, gets the first translation, from "a".
    EXPECT_EQ(fresh.entries[1].translation, "乙");
    // The context a translation was taken from is recorded with it, even where, as for "c",
    // another entry already uses that translation.
    EXPECT_EQ(fresh.entries[1].previous_context, "x");
    EXPECT_EQ(fresh.entries[2].translation, "甲");
    EXPECT_EQ(fresh.entries[2].previous_context, "a");
}

}  // namespace
}  // namespace qd5::po
