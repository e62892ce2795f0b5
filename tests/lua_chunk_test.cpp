// The chunk reader and writer: against chunks laid out here byte by byte in every header
// variant, against what luac5.1 wrote for real projects' sources, and against hostile bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "lua_chunk/chunk.h"
#include "tests/support/lua_corpus.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5::lua {
namespace {

using test_support::read_file;

// Lays a chunk out from its header's widths, apart from the writer: little-endian appends,
// reversed in place for a big-endian chunk.
class LaidOut {
  public:
    // Twelve bytes come out: the four of the signature, the version 0x51, a format byte of 0, then
    // the byte order, the four widths and the integral flag taken from the header. The first
    // function therefore starts at offset 12, and the offsets expected in refusal messages are
    // counted from there.
    explicit LaidOut(const ChunkHeader& header) : header_(header) {
        bytes = {0x1B,
                 'L',
                 'u',
                 'a',
                 0x51,
                 0,
                 static_cast<std::uint8_t>(header.little_endian ? 1 : 0),
                 header.int_size,
                 header.size_t_size,
                 header.instruction_size,
                 header.number_size,
                 static_cast<std::uint8_t>(header.integral_numbers ? 1 : 0)};
    }

    // Appends one field in the chunk's byte order. Widths are 4 or 8: a width of 4 keeps the low
    // four bytes, and any other width is laid out as eight.
    LaidOut& value(std::uint64_t value, std::size_t width) {
        const std::size_t start = bytes.size();
        if (width == 4) {
            append_u32_le(bytes, static_cast<std::uint32_t>(value));
        } else {
            append_u64_le(bytes, value);
        }
        // Only the bytes from start on are turned round, so earlier fields keep their order. The
        // value 2 in four bytes goes in as 02 00 00 00 and becomes 00 00 00 02.
        if (!header_.little_endian) {
            std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
        }
        return *this;
    }
    // A negative count or line goes through its two's complement: -2 in a 4-byte int is cut to FE
    // FF FF FF in little-endian order, and in an 8-byte int it keeps all its sign bytes.
    LaidOut& integer(std::int64_t v) {
        return value(static_cast<std::uint64_t>(v), header_.int_size);
    }
    LaidOut& size(std::uint64_t v) { return value(v, header_.size_t_size); }
    // The length counts the closing zero, so "x" has length 2 and the empty string length 1 with a
    // lone zero byte. Length 0 means an absent string, which is written with size(0) instead.
    LaidOut& string(std::string_view text) {
        size(text.size() + 1);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
    LaidOut& raw(std::initializer_list<std::uint8_t> values) {
        bytes.insert(bytes.end(), values);
        return *this;
    }
    // Source absent, lines 0 and 0, no upvalues or parameters, vararg, stack 2.
    LaidOut& plain_function_start() { return size(0).integer(0).integer(0).raw({0, 0, 2, 2}); }

    // Public so that a chain of calls can stop after any field and hand over what it has; the
    // hostile cases are cut short that way.
    Bytes bytes;

  private:
    ChunkHeader header_;
};

// A function with every kind of field, and the bytes it must be written as.
struct Example {
    Chunk chunk;
    Bytes bytes;
};

// Builds the same function twice, once as a Chunk and once as bytes, so a change to one half needs
// the matching change in the other. number_bits is the raw pattern of the number constant and must
// fit in header.number_size bytes.
Example example(const ChunkHeader& header, std::uint64_t number_bits) {
    Function nested;
    nested.line_defined = 3;
    nested.last_line_defined = 5;
    nested.upvalue_count = 1;
    nested.parameter_count = 1;
    nested.max_stack_size = 2;
    // RETURN 0 1: the low six bits, 0x1E, are the opcode and bit 23 sets B to 1, which returns no
    // values.
    nested.code = {0x0080001E};
    // An empty string constant must stay apart from nil and from an absent source, since each has
    // its own form on disk.
    nested.constants = {std::string{}};
    nested.line_info = {5};
    nested.locals = {{"x", 0, 1}};
    nested.upvalue_names = {"up"};

    Chunk chunk;
    chunk.header = header;
    chunk.main.source = "@demo.lua";
    chunk.main.vararg_flags = 2;
    chunk.main.max_stack_size = 2;
    chunk.main.code = {0x00000001, 0x0080001E};
    // One constant of each type. The explicit length 6 keeps the zero byte inside the text and the
    // 0xFF after it, which a plain C string would lose; in the chunk the length field then reads
    // 7.
    chunk.main.constants = {Nil{}, true, Number{number_bits}, std::string("text\0\xFF", 6)};
    chunk.main.functions = {nested};
    // The negative line shows that ints are read back with their sign, whatever their width.
    chunk.main.line_info = {1, -2};

    LaidOut out(header);
    // Fields follow the order of a Lua 5.1 function: source, the two lines, four single bytes,
    // then code, constants, nested functions, line info, locals and upvalue names, with a count
    // before each list.
    out.string("@demo.lua").integer(0).integer(0).raw({0, 0, 2, 2});
    out.integer(2).value(0x00000001, 4).value(0x0080001E, 4);
    out.integer(4).raw({0}).raw({1, 1}).raw({3}).value(number_bits, header.number_size);
    out.raw({4}).string(std::string_view("text\0\xFF", 6));
    out.integer(1);
    // The nested function comes whole in the middle of its parent, ahead of the parent's line
    // info. Its source is absent, as nested.source was left unset.
    out.size(0).integer(3).integer(5).raw({1, 1, 0, 2});
    out.integer(1).value(0x0080001E, 4);
    out.integer(1).raw({4}).string("");
    out.integer(0);
    out.integer(1).integer(5);
    out.integer(1).string("x").integer(0).integer(1);
    out.integer(1).string("up");
    out.integer(2).integer(1).integer(-2);
    // The main function has neither locals nor upvalue names, but both counts must still be there.
    out.integer(0).integer(0);
    return {chunk, out.bytes};
}

// Two byte orders, two int widths, two size_t widths and four kinds of number give 32 headers.
// Instructions stay at four bytes, the width value() is given for them in example().
TEST(LuaChunk, EveryHeaderVariantIsReadAndWrittenInItsOwnFormat) {
    struct NumberKind {
        std::uint8_t size;
        bool integral;
        std::uint64_t bits;  // 1.5 as float or double, -2 as an integer
    };
    const NumberKind numbers[] = {{4, false, 0x3FC00000},
                                  {8, false, 0x3FF8000000000000},
                                  {4, true, 0xFFFFFFFE},
                                  {8, true, 0xFFFFFFFFFFFFFFFE}};
    for (const bool little_endian : {true, false}) {
        for (const std::uint8_t int_size : {4, 8}) {
            for (const std::uint8_t size_t_size : {4, 8}) {
                for (const NumberKind& number : numbers) {
                    const ChunkHeader header{little_endian, int_size,       size_t_size, 4,
                                             number.size,   number.integral};
                    SCOPED_TRACE(testing::Message()
                                 << (little_endian ? "little" : "big") << "-endian, int "
                                 << int(int_size) << ", size_t " << int(size_t_size) << ", number "
                                 << int(number.size) << (number.integral ? " integral" : " float"));
                    const Example expected = example(header, number.bits);
                    // Writing and reading are each held against the hand-laid bytes. A round trip
                    // alone would let the same mistake in reader and writer cancel out.
                    EXPECT_EQ(write_chunk(expected.chunk), expected.bytes);
                    EXPECT_EQ(read_chunk(expected.bytes), expected.chunk);
                    EXPECT_EQ(read_chunk_header(expected.bytes), header);
                }
            }
        }
    }
}

TEST(LuaChunk, ChunksLuacCompiledFromRealProjectsComeBackByteForByte) {
    const auto corpus = test_support::lua_corpus();
    // The Debian packages of scripts/install_deps.sh give well over a hundred sources.
    ASSERT_GE(corpus.size(), 100u);
    std::size_t functions = 0;
    for (const auto& entry : corpus) {
        for (const auto& path : {entry.full, entry.stripped}) {
            SCOPED_TRACE(entry.source + " as " + path.filename().string());
            const Bytes bytes = read_file(path);
            const Chunk chunk = read_chunk(bytes);
            EXPECT_EQ(write_chunk(chunk), bytes);
            // Counts direct children of main only, and once for the full and once for the stripped
            // chunk of a source.
            functions += chunk.main.functions.size();
        }
    }
    // Guards against a corpus of trivial chunks, on which the round trip would pass while showing
    // little.
    EXPECT_GT(functions, 1000u);
    std::cout << corpus.size() << " sources, each with and without debug information, " << functions
              << " nested functions at the first level\n";
}

TEST(LuaChunk, ChangingSizeTChangesOnlyTheWidthOfSizes) {
    for (const auto& entry : test_support::lua_corpus()) {
        SCOPED_TRACE(entry.source);
        const Chunk original = read_chunk(read_file(entry.full));
        Chunk narrowed = original;
        narrowed.header.size_t_size = 4;
        const Chunk read_back = read_chunk(write_chunk(narrowed));
        EXPECT_EQ(read_back.header.size_t_size, 4);
        EXPECT_EQ(read_back.main, original.main);
        // Widening again must give the very file luac wrote, so nothing else was lost on the way
        // through four bytes. It also relies on the corpus having been compiled with an 8-byte
        // size_t.
        narrowed.header.size_t_size = 8;
        EXPECT_EQ(write_chunk(narrowed), read_file(entry.full));
    }
}

// The smallest corpus chunk, so that cutting it at every length stays quick under wine.
Bytes smallest_corpus_chunk() {
    // Empty stands for "none seen yet". With no corpus it is returned empty, and the size check in
    // the cutting test stops there.
    Bytes smallest;
    for (const auto& entry : test_support::lua_corpus()) {
        Bytes bytes = read_file(entry.full);
        if (smallest.empty() || bytes.size() < smallest.size()) {
            smallest = std::move(bytes);
        }
    }
    return smallest;
}

TEST(LuaChunk, EveryCutOrExtendedChunkIsRefused) {
    const Bytes whole = smallest_corpus_chunk();
    ASSERT_GT(whole.size(), chunk_header_size);
    // Runs from zero bytes up to one byte short of the whole, so cuts inside the header, inside a
    // field and between two fields are all tried.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        EXPECT_THROW(read_chunk(std::span(whole).first(length)), ChunkError) << length;
    }
    // The main function ends the chunk, so even a single zero byte after it must be refused.
    Bytes extended = whole;
    extended.push_back(0);
    EXPECT_THROW(read_chunk(extended), ChunkError);
}

// Gives the error text, or a marker that matches none of the expected messages, so a chunk wrongly
// accepted fails with a readable result. Exceptions of other types pass through and fail the test.
std::string refusal(const Bytes& bytes) {
    try {
        read_chunk(bytes);
    } catch (const ChunkError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(LuaChunk, HostileChunksAreRefusedNamingThePosition) {
    const ChunkHeader header;  // little-endian, int 4, size_t 8, number 8
    const auto start = [&] { return LaidOut(header); };
    // A function's first byte is at 12; its instruction count at 12 + 8 + 4 + 4 + 4 = 32.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // With no instructions the constant count is at 36. With no constants either, the function
    // count is at 40; with one constant, its type byte is at 40 and its value or length at 41.
    // Messages are matched as substrings. The bare 12-byte headers each differ from the default
    // one in a single byte, so the refusal can only be about that byte.
    std::vector<Case> cases = {
        {"huge instruction count", start().plain_function_start().integer(0x7FFFFFFF).bytes,
         "instruction count 2147483647 at offset 32 cannot fit in the 0 bytes left"},
        {"negative constant count", start().plain_function_start().integer(0).integer(-1).bytes,
         "negative constant count -1 at offset 36"},
        {"huge source", start().size(std::uint64_t{1} << 63).bytes,
         "source of 9223372036854775808 bytes at offset 12 runs past the end"},
        {"string without its zero",
         start()
             .plain_function_start()
             .integer(0)
             .integer(1)
             .raw({4})
             .size(2)
             .raw({'a', 'b'})
             .bytes,
         "string constant at offset 41 does not end in a zero byte"},
        {"unknown constant type",
         start().plain_function_start().integer(0).integer(1).raw({7}).bytes,
         "unknown constant type 7 at offset 40"},
        {"boolean of 2", start().plain_function_start().integer(0).integer(1).raw({1, 2}).bytes,
         "boolean constant 2 at offset 41"},
        {"huge function count",
         start().plain_function_start().integer(0).integer(0).integer(1000).bytes,
         "function count 1000 at offset 40 cannot fit"},
        {"Lua 5.2", Bytes{0x1B, 'L', 'u', 'a', 0x52, 0, 1, 4, 8, 4, 8, 0}, "not 5.1"},
        {"byte order 2", Bytes{0x1B, 'L', 'u', 'a', 0x51, 0, 2, 4, 8, 4, 8, 0},
         "byte 6: byte order 2"},
        {"size_t of 2", Bytes{0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, 2, 4, 8, 0},
         "byte 8: size_t of 2 bytes"},
        {"8-byte instructions", Bytes{0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 8, 8, 0},
         "byte 9: Instruction of 8 bytes"},
        {"source text", test_support::text_bytes("return { title = 1 }"), "does not start with"},
    };
    // Functions nested past Lua's own limit: each level opens one more function.
    LaidOut deep = start();
    // Each level adds 32 bytes and is never closed. The depth limit has to stop the reader at
    // about 200 levels, while bytes are still left, or the message would be about the end of the
    // data.
    for (int level = 0; level < 300; ++level) {
        deep.plain_function_start().integer(0).integer(0).integer(1);
    }
    cases.push_back({"300 nested functions", deep.bytes, "functions nested more than 200 deep"});

    for (const Case& hostile : cases) {
        EXPECT_NE(refusal(hostile.bytes).find(hostile.message), std::string::npos)
            << hostile.name << ": " << refusal(hostile.bytes);
    }
}

TEST(LuaChunk, ValuesTheHeaderCannotHoldAreRefusedOnWriting) {
    Chunk chunk;
    chunk.header.int_size = 4;
    chunk.main.line_defined = std::int64_t{1} << 40;
    EXPECT_THROW(write_chunk(chunk), ChunkError);

    // A fresh chunk, so the oversized line number cannot be what is refused again. The value 2^32
    // needs 33 bits, one more than a 4-byte number holds.
    chunk = Chunk{};
    chunk.header.number_size = 4;
    chunk.main.constants = {Number{std::uint64_t{1} << 32}};
    EXPECT_THROW(write_chunk(chunk), ChunkError);
}

}  // namespace
}  // namespace qd5::lua
