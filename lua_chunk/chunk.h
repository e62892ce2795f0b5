#pragma once
// A compiled Lua 5.1 chunk, held so that writing it gives back the bytes it was read from.
// Integers, sizes and numbers are kept as their bits; the header says how wide they are and in
// which byte order, so one chunk can be read in its own format and written in another.

#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"

namespace qd5::lua {

// The bytes are not a chunk this reader understands, or a chunk cannot be written as asked.
class ChunkError : public DataError {
  public:
    explicit ChunkError(const std::string& message,
                        std::source_location where = std::source_location::current())
        : DataError("bad chunk", message, where) {}
};

// The 12-byte header after which a 32-bit Lua refuses any chunk whose widths differ from its
// own ("bad header in precompiled chunk").
struct ChunkHeader {
    bool little_endian = true;
    std::uint8_t int_size = 4;
    std::uint8_t size_t_size = 8;
    std::uint8_t instruction_size = 4;
    std::uint8_t number_size = 8;
    bool integral_numbers = false;

    bool operator==(const ChunkHeader&) const = default;
};

constexpr std::size_t chunk_header_size = 12;

// A lua_Number as it is stored: its number_size bytes read as an unsigned integer.
struct Number {
    std::uint64_t bits = 0;
    bool operator==(const Number&) const = default;
};

struct Nil {
    bool operator==(const Nil&) const = default;
};

using Constant = std::variant<Nil, bool, Number, std::string>;

struct LocalVariable {
    std::string name;
    std::int64_t start_pc = 0;
    std::int64_t end_pc = 0;
    bool operator==(const LocalVariable&) const = default;
};

struct Function {
    std::optional<std::string> source;  // absent in nested functions and stripped chunks
    std::int64_t line_defined = 0;
    std::int64_t last_line_defined = 0;
    std::uint8_t upvalue_count = 0;
    std::uint8_t parameter_count = 0;
    std::uint8_t vararg_flags = 0;
    std::uint8_t max_stack_size = 0;
    std::vector<std::uint32_t> code;
    std::vector<Constant> constants;
    std::vector<Function> functions;
    // Debug information; empty after luac -s.
    std::vector<std::int64_t> line_info;
    std::vector<LocalVariable> locals;
    std::vector<std::string> upvalue_names;

    bool operator==(const Function&) const = default;
};

struct Chunk {
    ChunkHeader header;
    Function main;
    bool operator==(const Chunk&) const = default;
};

// Whether the bytes start with Lua 5.1's signature and version byte: a compiled chunk, not a
// source file, whatever the rest holds.
bool starts_as_lua51_chunk(std::span<const std::uint8_t> bytes);
// The header alone; throws ChunkError when the bytes do not start with one this reader takes.
ChunkHeader read_chunk_header(std::span<const std::uint8_t> bytes);
// The whole chunk. Every count is checked against the bytes left before anything is sized from
// it; throws ChunkError naming the position of the first fault, and for bytes after the end.
Chunk read_chunk(std::span<const std::uint8_t> bytes);
// The chunk in the format its header describes. Throws ChunkError when a value does not fit
// the header's widths (a string longer than a 4-byte size_t can count).
Bytes write_chunk(const Chunk& chunk);

// What luac -s leaves of a function and those nested in it: no source name, line numbers, local
// or upvalue names. Stripped chunks are smaller, and the game's scripts ship that way.
void strip_debug_information(Function& function);

}  // namespace qd5::lua
