// Lua 5.1 instructions: opcode in the low 6 bits, then A (8 bits), C (9 bits) and B (9 bits);
// Bx is the upper 18 bits. An RK operand with bit 8 set names constant (operand & 0xFF).
#include "lua_chunk/constant_uses.h"

#include <cstdint>
#include <string>

namespace qd5::lua {

namespace {

enum Opcode : std::uint32_t {
    op_loadk = 1,
    op_getglobal = 5,
    op_gettable = 6,
    op_setglobal = 7,
    op_settable = 9,
    op_self = 11,
    op_add = 12,
    op_pow = 17,
    op_eq = 23,
    op_le = 25,
    op_setlist = 34,
};

constexpr std::uint32_t rk_constant_bit = 0x100;

std::uint32_t opcode_of(std::uint32_t instruction) {
    return instruction & 0x3F;
}
std::uint32_t c_of(std::uint32_t instruction) {
    return (instruction >> 14) & 0x1FF;
}
std::uint32_t b_of(std::uint32_t instruction) {
    return instruction >> 23;
}
std::uint32_t bx_of(std::uint32_t instruction) {
    return instruction >> 14;
}

class UseCollector {
  public:
    explicit UseCollector(const Function& function)
        : uses_(function.constants.size()), function_(function) {}

    void constant(std::uint32_t index, std::size_t pc, bool ConstantUses::*use) {
        if (index >= uses_.size()) {
            throw ChunkError(
                "instruction " + std::to_string(pc) + " of the function defined at line " +
                std::to_string(function_.line_defined) + " names constant " +
                std::to_string(index) + ", but the function has " + std::to_string(uses_.size()));
        }
        uses_[index].*use = true;
        if (!uses_[index].first_instruction) {
            uses_[index].first_instruction = pc;
        }
    }

    void operand(std::uint32_t rk, std::size_t pc, bool ConstantUses::*use) {
        if ((rk & rk_constant_bit) != 0) {
            constant(rk & 0xFF, pc, use);
        }
    }

    std::vector<ConstantUses> take() { return std::move(uses_); }

  private:
    std::vector<ConstantUses> uses_;
    const Function& function_;
};

}  // namespace

std::vector<ConstantUses> constant_uses(const Function& function) {
    UseCollector uses(function);
    const std::vector<std::uint32_t>& code = function.code;
    for (std::size_t pc = 0; pc < code.size(); ++pc) {
        const std::uint32_t instruction = code[pc];
        const std::uint32_t op = opcode_of(instruction);
        if (op == op_loadk) {
            uses.constant(bx_of(instruction), pc, &ConstantUses::value);
        } else if (op == op_getglobal || op == op_setglobal) {
            uses.constant(bx_of(instruction), pc, &ConstantUses::global_name);
        } else if (op == op_gettable || op == op_self) {
            uses.operand(c_of(instruction), pc, &ConstantUses::table_key);
        } else if (op == op_settable) {
            uses.operand(b_of(instruction), pc, &ConstantUses::table_key);
            uses.operand(c_of(instruction), pc, &ConstantUses::value);
        } else if (op >= op_add && op <= op_pow) {
            uses.operand(b_of(instruction), pc, &ConstantUses::value);
            uses.operand(c_of(instruction), pc, &ConstantUses::value);
        } else if (op >= op_eq && op <= op_le) {
            uses.operand(b_of(instruction), pc, &ConstantUses::comparison);
            uses.operand(c_of(instruction), pc, &ConstantUses::comparison);
        } else if (op == op_setlist && c_of(instruction) == 0) {
            // The block number is in the next word, which is no instruction.
            ++pc;
        }
    }
    return uses.take();
}

}  // namespace qd5::lua
