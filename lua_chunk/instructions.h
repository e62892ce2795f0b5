#pragma once
// Lua 5.1 instructions: opcode in the low 6 bits, then A (8 bits), C (9 bits) and B (9 bits);
// Bx is the upper 18 bits. An RK operand with bit 8 set names constant (operand & 0xFF).

#include <cstddef>
#include <cstdint>

#include "lua_chunk/chunk.h"

namespace qd5::lua::instruction {

enum Opcode : std::uint32_t {
    op_move = 0,
    op_loadk = 1,
    op_getupval = 4,
    op_getglobal = 5,
    op_gettable = 6,
    op_setglobal = 7,
    op_setupval = 8,
    op_settable = 9,
    op_newtable = 10,
    op_self = 11,
    op_add = 12,
    op_pow = 17,
    op_jmp = 22,
    op_eq = 23,
    op_le = 25,
    op_test = 26,
    op_call = 28,
    op_tailcall = 29,
    op_return = 30,
    op_tforloop = 33,
    op_setlist = 34,
    op_close = 35,
    op_closure = 36,
    op_vararg = 37,
};

constexpr std::uint32_t rk_constant_bit = 0x100;
// The highest constant an RK operand names, and the highest a Bx operand names.
constexpr std::uint32_t last_rk_constant = 0xFF;
constexpr std::uint32_t last_bx_constant = (1u << 18) - 1;

inline std::uint32_t opcode_of(std::uint32_t word) {
    return word & 0x3F;
}
inline std::uint32_t a_of(std::uint32_t word) {
    return (word >> 6) & 0xFF;
}
inline std::uint32_t c_of(std::uint32_t word) {
    return (word >> 14) & 0x1FF;
}
inline std::uint32_t b_of(std::uint32_t word) {
    return word >> 23;
}
inline std::uint32_t bx_of(std::uint32_t word) {
    return word >> 14;
}
inline std::uint32_t with_c(std::uint32_t word, std::uint32_t c) {
    return (word & ~(0x1FFu << 14)) | (c << 14);
}
inline std::uint32_t with_bx(std::uint32_t word, std::uint32_t bx) {
    return (word & 0x3FFFu) | (bx << 14);
}
inline bool names_constant(std::uint32_t rk) {
    return (rk & rk_constant_bit) != 0;
}
inline std::uint32_t constant_of(std::uint32_t rk) {
    return rk & 0xFF;
}

// Whether the instruction writes register A (or the registers from A on).
inline bool writes_a(std::uint32_t op) {
    return !(op == op_setglobal || op == op_setupval || op == op_settable ||
             (op >= op_jmp && op <= op_test) || op == op_return || op == op_setlist ||
             op == op_close);
}

// How many words after the one at `pc` are no instructions: SETLIST's block number when C is 0,
// and CLOSURE's words naming the closure's upvalues.
inline std::size_t data_words_after(const Function& function, std::size_t pc) {
    const std::uint32_t word = function.code[pc];
    if (opcode_of(word) == op_setlist && c_of(word) == 0) {
        return 1;
    }
    if (opcode_of(word) == op_closure && bx_of(word) < function.functions.size()) {
        return function.functions[bx_of(word)].upvalue_count;
    }
    return 0;
}

}  // namespace qd5::lua::instruction
