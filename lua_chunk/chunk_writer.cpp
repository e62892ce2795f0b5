// Writes a chunk as ldump.c does, in the byte order and widths of its header.
#include <limits>
#include <string>

#include "lua_chunk/chunk.h"
#include "lua_chunk/chunk_format.h"

namespace qd5::lua {

namespace {

// Appends a chunk's bytes to out_, field by field in the order ChunkReader takes them, so the two
// must change together. Values that do not fit the header's widths throw instead of being cut
// short. The header is borrowed and must outlive the writer.
class ChunkWriter {
  public:
    explicit ChunkWriter(const ChunkHeader& header) : header_(header) {}

    // Puts out the 12 bytes that read_chunk_header takes apart: four of signature, then eight
    // fields of one byte each, which byte order does not affect.
    void header() {
        for (const char c : format::signature) {
            out_.push_back(static_cast<std::uint8_t>(c));
        }
        out_.push_back(format::version);
        out_.push_back(format::official_format);
        out_.push_back(header_.little_endian ? 1 : 0);
        out_.push_back(header_.int_size);
        out_.push_back(header_.size_t_size);
        out_.push_back(header_.instruction_size);
        out_.push_back(header_.number_size);
        out_.push_back(header_.integral_numbers ? 1 : 0);
    }

    // Writes a function and, by calling itself, the nested ones between the constants and the line
    // info. Each list goes out as its count and then its items, and an empty one is still a count
    // of 0.
    void function(const Function& function) {
        optional_string(function.source);
        integer(function.line_defined, "line defined");
        integer(function.last_line_defined, "last line defined");
        out_.push_back(function.upvalue_count);
        out_.push_back(function.parameter_count);
        out_.push_back(function.vararg_flags);
        out_.push_back(function.max_stack_size);

        count(function.code.size());
        for (const std::uint32_t instruction : function.code) {
            unsigned_value(instruction, header_.instruction_size);
        }
        count(function.constants.size());
        for (const Constant& constant : function.constants) {
            this->constant(constant);
        }
        count(function.functions.size());
        for (const Function& nested : function.functions) {
            this->function(nested);
        }

        count(function.line_info.size());
        for (const std::int64_t line : function.line_info) {
            integer(line, "line info");
        }
        count(function.locals.size());
        for (const LocalVariable& local : function.locals) {
            string(local.name);
            integer(local.start_pc, "local start");
            integer(local.end_pc, "local end");
        }
        count(function.upvalue_names.size());
        for (const std::string& name : function.upvalue_names) {
            string(name);
        }
    }

    // Leaves the writer without its bytes, so it is called once, after everything is written.
    Bytes take() { return std::move(out_); }

  private:
    // Sends the bytes out lowest first or highest first. With width 4 and big-endian order, 258
    // uses shifts 24, 16, 8, 0 and gives 00 00 01 02.
    void unsigned_value(std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = 8 * (header_.little_endian ? i : width - 1 - i);
            out_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }

    void integer(std::int64_t value, const char* what) {
        // A chunk read with 8-byte ints may hold values too large for a 4-byte header, and the
        // shifts would drop their upper half silently.
        if (header_.int_size == 4 && (value < std::numeric_limits<std::int32_t>::min() ||
                                      value > std::numeric_limits<std::int32_t>::max())) {
            throw ChunkError(std::string(what) + " " + std::to_string(value) +
                             " does not fit a 4-byte int");
        }
        // The cast keeps the two's complement bits, so -1 becomes FF in each byte written.
        unsigned_value(static_cast<std::uint64_t>(value), header_.int_size);
    }

    void count(std::size_t value) {
        if (value > std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
            throw ChunkError("count " + std::to_string(value) + " does not fit an int");
        }
        // Going through integer applies the int width as well: with 4-byte ints, a count of
        // 2147483648 throws.
        integer(static_cast<std::int64_t>(value), "count");
    }

    // Lua stores a string's size with its terminating zero, and 0 for no string at all.
    void optional_string(const std::optional<std::string>& text) {
        if (!text) {
            unsigned_value(0, header_.size_t_size);
            return;
        }
        string(*text);
    }

    void string(const std::string& text) {
        // Counted in 64 bits so that adding the zero cannot wrap where std::size_t is 32 bits
        // wide.
        const std::uint64_t size = std::uint64_t{text.size()} + 1;
        if (header_.size_t_size == 4 && size > std::numeric_limits<std::uint32_t>::max()) {
            throw ChunkError("a string of " + std::to_string(text.size()) +
                             " bytes does not fit a 4-byte size_t");
        }
        unsigned_value(size, header_.size_t_size);
        out_.insert(out_.end(), text.begin(), text.end());
        out_.push_back(0);
    }

    void constant(const Constant& constant) {
        if (std::holds_alternative<Nil>(constant)) {
            out_.push_back(format::nil_tag);
        } else if (const bool* boolean = std::get_if<bool>(&constant)) {
            out_.push_back(format::boolean_tag);
            out_.push_back(*boolean ? 1 : 0);
        } else if (const Number* number = std::get_if<Number>(&constant)) {
            if (header_.number_size == 4 &&
                number->bits > std::numeric_limits<std::uint32_t>::max()) {
                throw ChunkError("number constant bits " + std::to_string(number->bits) +
                                 " do not fit a 4-byte lua_Number");
            }
            out_.push_back(format::number_tag);
            unsigned_value(number->bits, header_.number_size);
        } else {
            // Only a string is left of the four alternatives; a new one in Constant would reach
            // this std::get and throw std::bad_variant_access.
            out_.push_back(format::string_tag);
            string(std::get<std::string>(constant));
        }
    }

    const ChunkHeader& header_;
    Bytes out_;
};

}  // namespace

Bytes write_chunk(const Chunk& chunk) {
    // The header's fields are plain and a caller can set them to anything, so the widths are
    // checked before a byte is written.
    format::check_widths(chunk.header);
    ChunkWriter writer(chunk.header);
    writer.header();
    writer.function(chunk.main);
    return writer.take();
}

}  // namespace qd5::lua
