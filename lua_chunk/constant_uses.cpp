/*
 * Finds out how a function uses each of its constants by walking its instructions once, in code
 * order, without following jumps. The walk keeps a small model of the registers: which constant or
 * new table each holds, and which hold a function whose argument matters. Loads, moves and stores
 * update that model, and a call settles it, marking the constants that reach it as arguments,
 * patterns or module names. Functions nested in this one are not visited.
 */
#include "lua_chunk/constant_uses.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lua_chunk/instructions.h"

namespace qd5::lua {

namespace {

using namespace instruction;

// Matched by name alone, whatever object the function is taken from.
constexpr std::string_view pattern_functions[] = {"find", "match", "gmatch", "gsub"};
constexpr std::string_view module_functions[] = {"require", "module"};

// A register holding a function whose argument in register `argument` is a pattern or a module
// name. Constants loaded there are that argument once the call at `base` is made: a function
// kept in a local (`local find = string.find`) is never called at its own register.
struct Watch {
    // `use` is the flag to set on the constants in `loaded`, once the call is reached.
    std::uint32_t base;
    std::uint32_t argument;
    bool ConstantUses::*use;
    std::vector<std::uint32_t> loaded = {};
};

class UseCollector {
  public:
    explicit UseCollector(const Function& function)
        : uses_(function.constants.size()), function_(function) {}

    // Uses add up: a constant that is both a key and a value ends with both flags.
    // first_instruction keeps the earliest pc, as the walk only goes forward.
    void constant(std::uint32_t index, std::size_t pc, bool ConstantUses::*use) {
        check(index, pc);
        uses_[index].*use = true;
        if (!uses_[index].first_instruction) {
            uses_[index].first_instruction = pc;
        }
    }

    // A register is looked up only for uses other than value, because loaded() already marked its
    // constant as a value.
    void operand(std::uint32_t rk, std::size_t pc, bool ConstantUses::*use) {
        if (names_constant(rk)) {
            constant(constant_of(rk), pc, use);
        } else if (const auto held = held_.find(rk);
                   held != held_.end() && use != &ConstantUses::value) {
            // `local k = "name"; t[k]` and `if x == k` bind the text as much as a literal does.
            constant(held->second, pc, use);
        }
    }

    // One watch can collect several constants: in `find(s, a and "x" or "y")` both texts are
    // loaded into the argument's register, and both count as patterns.
    void loaded(std::uint32_t target, std::uint32_t index, std::size_t pc) {
        constant(index, pc, &ConstantUses::value);
        held_[target] = index;
        for (Watch& watch : watches_) {
            if (watch.argument == target) {
                watch.loaded.push_back(index);
            }
        }
    }

    // A function named by constant `name` went into `target`.
    void function_loaded(std::uint32_t target, std::uint32_t name, std::size_t pc,
                         std::span<const std::string_view> functions, std::uint32_t argument,
                         bool ConstantUses::*use) {
        // Must come before the constant is read, since the index is taken straight from the
        // instruction.
        check(name, pc);
        const auto* text = std::get_if<std::string>(&function_.constants[name]);
        if (text != nullptr && std::ranges::find(functions, *text) != functions.end()) {
            watches_.push_back({target, target + argument, use});
        }
    }

    void table_made(std::uint32_t target) { tables_[target]; }

    // `value` (a constant, a register LOADK filled or a table made here) stored in the table in
    // register `table`.
    void stored(std::uint32_t table, std::uint32_t value) {
        // Only tables made in this function and still tracked matter; a store into another table
        // is ignored here.
        const auto found = tables_.find(table);
        if (found == tables_.end()) {
            return;
        }
        if (names_constant(value)) {
            found->second.push_back(constant_of(value));
        } else if (const auto held = held_.find(value); held != held_.end()) {
            found->second.push_back(held->second);
        } else if (const auto nested = tables_.find(value);
                   nested != tables_.end() && nested != found) {
            // Copies what the nested table holds at this moment, so later stores into it do not
            // reach the outer one. The `nested != found` test keeps a table stored in itself from
            // inserting a vector into itself.
            found->second.insert(found->second.end(), nested->second.begin(), nested->second.end());
        }
    }

    void moved(std::uint32_t target, std::uint32_t source) {
        if (const auto held = held_.find(source); held != held_.end()) {
            held_[target] = held->second;
        }
        if (const auto table = tables_.find(source); table != tables_.end()) {
            tables_[target] = table->second;
        }
        // Copies are gathered first because growing watches_ inside the loop would invalidate its
        // iterators. The argument keeps its distance from the function: a watch with base 0 and
        // argument 2, moved to register 3, watches register 5.
        std::vector<Watch> copies;
        for (const Watch& watch : watches_) {
            if (watch.base == source) {
                copies.push_back({target, target + (watch.argument - source), watch.use});
            }
        }
        watches_.insert(watches_.end(), copies.begin(), copies.end());
    }

    void overwritten(std::uint32_t target) {
        held_.erase(target);
        tables_.erase(target);
        // Drops a watch only when the function's own register is overwritten; loading its argument
        // must leave it in place.
        std::erase_if(watches_, [&](const Watch& watch) { return watch.base == target; });
    }

    // A call at `base` with `arguments` (all up to the top for none) uses up every register
    // from there on.
    void called(std::uint32_t base, std::optional<std::uint32_t> arguments) {
        // With base 5 and two arguments, registers 6 and 7 qualify. Without a count, every
        // register above the base does.
        const auto is_argument = [&](std::uint32_t target) {
            return target > base && (!arguments || target <= base + *arguments);
        };
        for (const auto& [target, index] : held_) {
            if (is_argument(target)) {
                uses_[index].argument = true;
            }
        }
        for (const auto& [target, indexes] : tables_) {
            for (const std::uint32_t index : indexes) {
                uses_[index].argument = uses_[index].argument || is_argument(target);
            }
        }
        for (const Watch& watch : watches_) {
            if (watch.base == base) {
                for (const std::uint32_t index : watch.loaded) {
                    uses_[index].*watch.use = true;
                }
            }
        }
        // Comes last because the loops above still need these entries. What lies below the base
        // survives, so a function kept in a local stays watched for its next call.
        std::erase_if(watches_, [&](const Watch& watch) { return watch.base >= base; });
        std::erase_if(held_, [&](const auto& held) { return held.first >= base; });
        std::erase_if(tables_, [&](const auto& table) { return table.first >= base; });
    }

    std::vector<ConstantUses> take() { return std::move(uses_); }

  private:
    // Guards against a damaged chunk. uses_ has one element per constant, so this bound holds for
    // the function's constants as well.
    void check(std::uint32_t index, std::size_t pc) const {
        if (index >= uses_.size()) {
            throw ChunkError(
                "instruction " + std::to_string(pc) + " of the function defined at line " +
                std::to_string(function_.line_defined) + " names constant " +
                std::to_string(index) + ", but the function has " + std::to_string(uses_.size()));
        }
    }

    // Indexed like function.constants.
    std::vector<ConstantUses> uses_;
    std::vector<Watch> watches_;
    std::map<std::uint32_t, std::uint32_t> held_;  // register: the constant LOADK put there
    // register: the constants stored in the table NEWTABLE made there, its nested tables' too
    std::map<std::uint32_t, std::vector<std::uint32_t>> tables_;
    const Function& function_;
};

}  // namespace

// Returns one element per constant, in the same order; throws ChunkError when an instruction names
// a constant the function lacks.
std::vector<ConstantUses> constant_uses(const Function& function) {
    UseCollector uses(function);
    const std::vector<std::uint32_t>& code = function.code;
    for (std::size_t pc = 0; pc < code.size(); ++pc) {
        const std::uint32_t word = code[pc];
        const std::uint32_t op = opcode_of(word);
        // Forgets the old content of register A before the branches record the new. Calls are left
        // out because called() still needs the watch at A and clears it itself.
        if (writes_a(op) && op != op_call && op != op_tailcall) {
            uses.overwritten(a_of(word));
        }
        if (op == op_move) {
            uses.moved(a_of(word), b_of(word));
        } else if (op == op_loadk) {
            uses.loaded(a_of(word), bx_of(word), pc);
        } else if (op == op_getglobal) {
            uses.constant(bx_of(word), pc, &ConstantUses::global_name);
            uses.function_loaded(a_of(word), bx_of(word), pc, module_functions, 1,
                                 &ConstantUses::module_name);
        } else if (op == op_setglobal) {
            uses.constant(bx_of(word), pc, &ConstantUses::global_name);
        } else if (op == op_gettable || op == op_self) {
            uses.operand(c_of(word), pc, &ConstantUses::table_key);
            // Only a literal key can name a pattern function here; a key held in a register is not
            // looked up for this.
            if (names_constant(c_of(word))) {
                // string.find(s, p) and s:find(p) alike hold the pattern two registers on.
                uses.function_loaded(a_of(word), constant_of(c_of(word)), pc, pattern_functions, 2,
                                     &ConstantUses::pattern);
            }
        } else if (op == op_newtable) {
            uses.table_made(a_of(word));
        } else if (op == op_settable) {
            uses.operand(b_of(word), pc, &ConstantUses::table_key);
            // Has to run before stored(), which keeps a constant's index without checking it, and
            // called() later uses that index directly.
            uses.operand(c_of(word), pc, &ConstantUses::value);
            uses.stored(a_of(word), c_of(word));
        } else if (op == op_setlist) {
            // The items sit right after the table: with A 4 and B 3 they are in registers 5, 6 and
            // 7.
            for (std::uint32_t item = 1; item <= b_of(word); ++item) {
                uses.stored(a_of(word), a_of(word) + item);
            }
        } else if (op >= op_add && op <= op_pow) {
            uses.operand(b_of(word), pc, &ConstantUses::value);
            uses.operand(c_of(word), pc, &ConstantUses::value);
        } else if (op >= op_eq && op <= op_le) {
            uses.operand(b_of(word), pc, &ConstantUses::comparison);
            uses.operand(c_of(word), pc, &ConstantUses::comparison);
        } else if (op == op_call || op == op_tailcall) {
            // B is the number of arguments plus one, so 3 means two and 1 means none; 0 means all
            // up to the top of the stack.
            uses.called(a_of(word), b_of(word) == 0 ? std::nullopt
                                                    : std::optional<std::uint32_t>(b_of(word) - 1));
        }
        // Skips words that are data of the instruction just handled; decoded as instructions, they
        // would record uses that do not exist.
        pc += data_words_after(function, pc);
    }
    return uses.take();
}

}  // namespace qd5::lua
