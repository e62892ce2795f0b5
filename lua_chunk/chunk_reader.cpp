// Reads a chunk as lundump.c lays it out, in the byte order and widths its header gives.
#include <algorithm>
#include <string>

#include "lua_chunk/chunk.h"
#include "lua_chunk/chunk_format.h"

namespace qd5::lua {

namespace {

std::string position(std::size_t offset) {
    return "offset " + std::to_string(offset);
}

// A cursor over the chunk's body. The methods read in file order and move at_ forward past what
// they took; the bytes left are checked before they are touched, so short input ends in a
// ChunkError. The span and the header are borrowed and must outlive the reader.
class ChunkReader {
  public:
    // Starts after the header, so the caller must have established that the 12 header bytes are
    // there, as read_chunk_header does.
    ChunkReader(std::span<const std::uint8_t> bytes, const ChunkHeader& header)
        : bytes_(bytes), at_(chunk_header_size), header_(header) {}

    // Reads one function and, through itself, those nested in it. The format has no field tags or
    // offsets, so the order of these reads is the layout: moving one would misread everything
    // after it.
    Function function(int depth) {
        // The main function is depth 0, so depth 200 is still read and 201 throws.
        if (depth > format::max_function_depth) {
            throw ChunkError("functions nested more than " +
                             std::to_string(format::max_function_depth) + " deep at " +
                             position(at_));
        }
        Function function;
        function.source = optional_string("source");
        function.line_defined = integer("line defined");
        function.last_line_defined = integer("last line defined");
        function.upvalue_count = byte("upvalue count");
        function.parameter_count = byte("parameter count");
        function.vararg_flags = byte("vararg flags");
        function.max_stack_size = byte("maximum stack size");

        const std::size_t instructions = count("instruction", header_.instruction_size);
        function.code.reserve(instructions);
        for (std::size_t i = 0; i < instructions; ++i) {
            function.code.push_back(
                static_cast<std::uint32_t>(unsigned_value(header_.instruction_size, "code")));
        }
        // A nil constant is just its tag, so one byte is the least an item can take.
        const std::size_t constants = count("constant", 1);
        function.constants.reserve(constants);
        for (std::size_t i = 0; i < constants; ++i) {
            function.constants.push_back(constant());
        }
        // Not reserved: each level of a deep nest would reserve for the whole rest of the input.
        const std::size_t functions = count("function", smallest_function());
        for (std::size_t i = 0; i < functions; ++i) {
            function.functions.push_back(this->function(depth + 1));
        }

        const std::size_t lines = count("line info", header_.int_size);
        function.line_info.reserve(lines);
        for (std::size_t i = 0; i < lines; ++i) {
            function.line_info.push_back(integer("line info"));
        }
        // A local is at least its name's size and two ints: 8 + 2 * 4 = 16 bytes with an 8-byte
        // size_t and a 4-byte int.
        const std::size_t locals = count("local", header_.size_t_size + 2 * header_.int_size);
        function.locals.reserve(locals);
        for (std::size_t i = 0; i < locals; ++i) {
            LocalVariable local;
            local.name = required_string("local name");
            local.start_pc = integer("local start");
            local.end_pc = integer("local end");
            function.locals.push_back(std::move(local));
        }
        const std::size_t upvalues = count("upvalue name", header_.size_t_size);
        function.upvalue_names.reserve(upvalues);
        for (std::size_t i = 0; i < upvalues; ++i) {
            function.upvalue_names.push_back(required_string("upvalue name"));
        }
        return function;
    }

    void expect_end() const {
        // Trailing bytes would be lost when the chunk is written back, so they are refused here.
        if (at_ != bytes_.size()) {
            throw ChunkError(std::to_string(bytes_.size() - at_) +
                             " bytes follow the end of the chunk at " + position(at_));
        }
    }

  private:
    // at_ never passes the end, because it moves only after a check, so this cannot wrap.
    std::size_t remaining() const { return bytes_.size() - at_; }

    void need(std::size_t width, const char* what) const {
        if (width > remaining()) {
            throw ChunkError("chunk ends inside " + std::string(what) + " at " + position(at_) +
                             ": " + std::to_string(width) + " bytes needed, " +
                             std::to_string(remaining()) + " left");
        }
    }

    std::uint8_t byte(const char* what) {
        need(1, what);
        return bytes_[at_++];
    }

    // Gathers width bytes into an integer, lowest byte first. For a big-endian chunk `from` runs
    // backwards: bytes 00 00 01 02 are taken as 02, 01, 00, 00 and give 258.
    std::uint64_t unsigned_value(std::size_t width, const char* what) {
        need(width, what);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t from = header_.little_endian ? i : width - 1 - i;
            value |= std::uint64_t{bytes_[at_ + from]} << (8 * i);
        }
        at_ += width;
        return value;
    }

    std::int64_t integer(const char* what) {
        const std::uint64_t bits = unsigned_value(header_.int_size, what);
        if (header_.int_size == 4) {
            // Narrowing to 32 bits first carries the sign over: FF FF FF FF becomes -1, not
            // 4294967295.
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        }
        return static_cast<std::int64_t>(bits);
    }

    // A count of items of at least `item_width` bytes each, checked against the bytes left.
    std::size_t count(const char* what, std::size_t item_width) {
        // Kept for the messages, since reading the count moves at_.
        const std::size_t at = at_;
        const std::int64_t value = integer(what);
        if (value < 0) {
            throw ChunkError("negative " + std::string(what) + " count " + std::to_string(value) +
                             " at " + position(at));
        }
        // Dividing what is left avoids a product that could overflow. With 100 bytes left and
        // 4-byte items, 25 passes and 26 throws, so a caller's reserve stays bounded by the
        // input's size.
        if (static_cast<std::uint64_t>(value) > remaining() / item_width) {
            throw ChunkError(std::string(what) + " count " + std::to_string(value) + " at " +
                             position(at) + " cannot fit in the " + std::to_string(remaining()) +
                             " bytes left");
        }
        return static_cast<std::size_t>(value);
    }

    // The fewest bytes a function can take: an empty source, two line numbers, four bytes and
    // six empty counts.
    std::size_t smallest_function() const {
        // With an 8-byte size_t and a 4-byte int that is 8 + 32 + 4 = 44 bytes.
        return header_.size_t_size + 8u * header_.int_size + 4u;
    }

    // The stored size counts the ending zero, so "abc" is stored as 4 and an empty string as 1,
    // while 0 means no string. That keeps an absent text apart from an empty one.
    std::optional<std::string> optional_string(const char* what) {
        const std::size_t at = at_;
        const std::uint64_t size = unsigned_value(header_.size_t_size, what);
        if (size == 0) {
            return std::nullopt;
        }
        if (size > remaining()) {
            throw ChunkError(std::string(what) + " of " + std::to_string(size) + " bytes at " +
                             position(at) + " runs past the end (" + std::to_string(remaining()) +
                             " bytes left)");
        }
        const auto text = bytes_.subspan(at_, static_cast<std::size_t>(size));
        // Lua drops the last byte unseen; a chunk whose last byte is not the zero luac writes
        // could not be written back as it was.
        if (text.back() != 0) {
            throw ChunkError(std::string(what) + " at " + position(at) +
                             " does not end in a zero byte");
        }
        at_ += text.size();
        return std::string(text.begin(), text.end() - 1);
    }

    // For places where the reader needs a string: size 0 is an error here, while size 1 gives an
    // empty string.
    std::string required_string(const char* what) {
        const std::size_t at = at_;
        std::optional<std::string> text = optional_string(what);
        if (!text) {
            throw ChunkError("missing " + std::string(what) + " (size 0) at " + position(at));
        }
        return std::move(*text);
    }

    Constant constant() {
        const std::size_t at = at_;
        switch (byte("constant type")) {
            case format::nil_tag:
                return Nil{};
            case format::boolean_tag: {
                const std::uint8_t value = byte("boolean constant");
                // Constant holds a bool, so another value such as 2 would come back as 1 when
                // written.
                if (value > 1) {
                    throw ChunkError("boolean constant " + std::to_string(value) + " at " +
                                     position(at + 1) + " is neither 0 nor 1");
                }
                return value == 1;
            }
            case format::number_tag:
                // The bits are kept as they are, without conversion to a floating-point type, so
                // the exact value survives a round trip.
                return Number{unsigned_value(header_.number_size, "number constant")};
            case format::string_tag:
                return required_string("string constant");
            default:
                // byte() has already moved at_, so the tag is fetched again from the saved
                // position.
                throw ChunkError("unknown constant type " + std::to_string(bytes_[at]) + " at " +
                                 position(at));
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    const ChunkHeader& header_;
};

std::uint8_t flag(std::span<const std::uint8_t> bytes, std::size_t at, const char* field) {
    if (bytes[at] > 1) {
        throw ChunkError("chunk header byte " + std::to_string(at) + ": " + field + " " +
                         std::to_string(bytes[at]) + " is neither 0 nor 1");
    }
    return bytes[at];
}

}  // namespace

ChunkHeader read_chunk_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < chunk_header_size) {
        throw ChunkError("a chunk header takes " + std::to_string(chunk_header_size) +
                         " bytes; there are " + std::to_string(bytes.size()));
    }
    if (!std::equal(format::signature.begin(), format::signature.end(), bytes.begin())) {
        throw ChunkError("not a compiled Lua chunk: it does not start with \"\\x1bLua\"");
    }
    // The version's high and low halves are the major and minor number: 0x52 is reported as 5.2.
    if (bytes[4] != format::version) {
        throw ChunkError("chunk header byte 4: Lua version " + std::to_string(bytes[4] >> 4) + "." +
                         std::to_string(bytes[4] & 0xF) + ", not 5.1");
    }
    if (bytes[5] != format::official_format) {
        throw ChunkError("chunk header byte 5: format " + std::to_string(bytes[5]) +
                         ", not the official format 0");
    }
    ChunkHeader header;
    header.little_endian = flag(bytes, 6, "byte order") == 1;
    header.int_size = bytes[7];
    header.size_t_size = bytes[8];
    header.instruction_size = bytes[9];
    header.number_size = bytes[10];
    header.integral_numbers = flag(bytes, 11, "integral flag") == 1;
    // Widths of 4 or 8 are what the body reader builds on: count divides by them, and
    // unsigned_value shifts by at most 56 bits.
    format::check_widths(header);
    return header;
}

Chunk read_chunk(std::span<const std::uint8_t> bytes) {
    Chunk chunk;
    chunk.header = read_chunk_header(bytes);
    // The reader keeps a reference to chunk.header, so it must be filled in before and stay in
    // place until reading ends.
    ChunkReader reader(bytes, chunk.header);
    chunk.main = reader.function(0);
    reader.expect_end();
    return chunk;
}

}  // namespace qd5::lua
