#include "lua_chunk/key_paths.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/utf8.h"
#include "lua_chunk/instructions.h"

namespace qd5::lua {

namespace {

using namespace instruction;

// A path longer than this is a table that holds itself, or code no translator reads.
constexpr std::size_t deepest_path = 16;

// "[12]" for a whole number key; nothing for any other number.
std::optional<std::string> number_segment(const Number& number, const ChunkHeader& header) {
    double value = 0;
    const std::size_t width = header.number_size;
    if (header.integral_numbers) {
        const unsigned shift = static_cast<unsigned>(64 - 8 * width);
        value = static_cast<double>(static_cast<std::int64_t>(number.bits << shift) >> shift);
    } else if (width == 8) {
        value = std::bit_cast<double>(number.bits);
    } else if (width == 4) {
        value = std::bit_cast<float>(static_cast<std::uint32_t>(number.bits));
    } else {
        return std::nullopt;
    }
    if (!(std::fabs(value) < 1e15) || value != std::trunc(value)) {
        return std::nullopt;
    }
    std::string segment = "[";
    segment += std::to_string(static_cast<std::int64_t>(value));
    segment += ']';
    return segment;
}

// A key as it reads in a path: a name, or a number in brackets. Keys of other text (spaces,
// control bytes, bytes that are not UTF-8) make no path: a msgctxt must be plain text.
std::optional<std::string> key_segment(const Constant& key, const ChunkHeader& header) {
    if (const auto* number = std::get_if<Number>(&key)) {
        return number_segment(*number, header);
    }
    const auto* text = std::get_if<std::string>(&key);
    if (text == nullptr || text->empty() || !valid_utf8(*text)) {
        return std::nullopt;
    }
    for (const char c : *text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '.' || c == '[' || c == ']') {
            return std::nullopt;
        }
    }
    return *text;
}

// A table as far as the instructions tell where it is kept: under `key` of table `parent`,
// under a global's name (no parent), or nowhere known yet.
struct Table {
    std::optional<std::size_t> parent;
    std::optional<std::string> key;
};

// Where a constant was stored: under `key` (none for a list item) of `table`, or as a global,
// by the operand `site`. Resolved once all instructions are read: a table gets its own place
// after its fields.
struct Stored {
    std::optional<std::size_t> table;
    std::optional<std::string> key;
    ConstantSite site;
};

// What a register holds, where it matters for paths: a constant with the LOADK that put it there.
struct Register {
    std::optional<std::uint32_t> constant;
    std::size_t loaded_at = 0;
    std::optional<std::size_t> table;
};

class PathFinder {
  public:
    PathFinder(const Function& function, const ChunkHeader& header)
        : function_(function), header_(header), stored_(function.constants.size()) {}

    std::vector<std::vector<KeyedStore>> run() {
        const std::vector<std::uint32_t>& code = function_.code;
        for (pc_ = 0; pc_ < code.size(); ++pc_) {
            step(code[pc_]);
            pc_ += data_words_after(function_, pc_);
        }
        std::vector<std::vector<KeyedStore>> paths(stored_.size());
        for (std::size_t k = 0; k < stored_.size(); ++k) {
            for (const Stored& store : stored_[k]) {
                const std::optional<std::string> path = joined(store.table, store.key);
                if (!path || path->empty()) {
                    continue;  // a table kept nowhere known: the constant's other uses
                }
                const auto same = std::ranges::find(paths[k], *path, &KeyedStore::path);
                KeyedStore& keyed = same != paths[k].end() ? *same : paths[k].emplace_back();
                keyed.path = *path;
                if (std::ranges::find(keyed.sites, store.site) == keyed.sites.end()) {
                    keyed.sites.push_back(store.site);
                }
            }
        }
        return paths;
    }

  private:
    using Operand = ConstantSite::Operand;

    void step(std::uint32_t word) {
        const std::uint32_t op = opcode_of(word);
        const std::uint32_t a = a_of(word);
        if (op == op_setglobal) {
            stored(a, constant_key(bx_of(word)), std::nullopt);
        } else if (op == op_settable) {
            if (const auto table = held(a).table) {
                store_operand(c_of(word), operand_key(b_of(word)), table);
            }
        } else if (op == op_setlist) {
            const std::uint32_t items = b_of(word);
            const auto table = held(a).table;
            for (std::uint32_t i = 1; table && i <= items; ++i) {
                if (const Register item = held(a + i); item.constant) {
                    record(*item.constant, {table, std::nullopt, {item.loaded_at, Operand::bx}});
                }
            }
        } else if (op == op_call || op == op_tailcall) {
            registers_.resize(std::min<std::size_t>(registers_.size(), a));
        } else if (writes_a(op)) {
            Register result;
            if (op == op_move) {
                result = held(b_of(word));
            } else if (op == op_loadk) {
                result.constant = bx_of(word);
                result.loaded_at = pc_;
            } else if (op == op_newtable) {
                result.table = new_table(std::nullopt, std::nullopt);
            } else if (op == op_getglobal) {
                result.table = new_table(std::nullopt, constant_key(bx_of(word)));
            } else if (op == op_gettable) {
                const auto parent = held(b_of(word)).table;
                if (auto key = operand_key(c_of(word)); parent && key) {
                    result.table = new_table(parent, std::move(key));
                }
            }
            hold(a, result);
            if (op == op_self) {
                hold(a + 1, held(b_of(word)));
            }
        }
    }

    // The value in register `value` stored under `key`: in table `table`, or as a global.
    void stored(std::uint32_t value, const std::optional<std::string>& key,
                std::optional<std::size_t> table) {
        if (!key) {
            return;
        }
        const Register held_value = held(value);
        if (held_value.constant) {
            record(*held_value.constant, {table, key, {held_value.loaded_at, Operand::bx}});
        } else if (held_value.table) {
            adopt(*held_value.table, table, *key);
        }
    }

    void store_operand(std::uint32_t rk, const std::optional<std::string>& key,
                       std::optional<std::size_t> table) {
        if (names_constant(rk) && key) {
            record(constant_of(rk), {table, key, {pc_, Operand::c}});
        } else if (!names_constant(rk)) {
            stored(rk, key, table);
        }
    }

    // A table built before its place is known gets it when it is stored.
    void adopt(std::size_t child, std::optional<std::size_t> parent, const std::string& key) {
        Table& table = tables_[child];
        if (table.key || table.parent) {
            return;
        }
        for (std::optional<std::size_t> at = parent; at; at = tables_[*at].parent) {
            if (*at == child) {
                return;
            }
        }
        table.parent = parent;
        table.key = key;
    }

    void record(std::uint32_t constant, Stored place) {
        if (constant < stored_.size() &&
            std::holds_alternative<std::string>(function_.constants[constant])) {
            stored_[constant].push_back(std::move(place));
        }
    }

    // The table's path with `key` after it; a list item's is its table's.
    std::optional<std::string> joined(std::optional<std::size_t> table,
                                      const std::optional<std::string>& key) const {
        std::optional<std::string> path = table ? path_of(*table) : std::string();
        if (!path || !key) {
            return path;
        }
        if (!path->empty() && !key->starts_with('[')) {
            *path += '.';
        }
        *path += *key;
        return path;
    }

    // The path of a table: its keys from the outermost known table; empty for a table kept
    // nowhere known.
    std::optional<std::string> path_of(std::size_t table) const {
        std::vector<const std::string*> keys;
        for (std::optional<std::size_t> at = table; at; at = tables_[*at].parent) {
            if (keys.size() == deepest_path) {
                return std::nullopt;
            }
            if (tables_[*at].key) {
                keys.push_back(&*tables_[*at].key);
            }
        }
        std::string path;
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            if (!path.empty() && !(*key)->starts_with('[')) {
                path += '.';
            }
            path += **key;
        }
        return path;
    }

    std::size_t new_table(std::optional<std::size_t> parent, std::optional<std::string> key) {
        tables_.push_back({parent, std::move(key)});
        return tables_.size() - 1;
    }

    std::optional<std::string> constant_key(std::uint32_t index) const {
        if (index >= function_.constants.size()) {
            return std::nullopt;
        }
        return key_segment(function_.constants[index], header_);
    }

    // A key given as an RK operand: a constant, or a register holding one.
    std::optional<std::string> operand_key(std::uint32_t rk) const {
        if (names_constant(rk)) {
            return constant_key(constant_of(rk));
        }
        const Register key = held(rk);
        return key.constant ? constant_key(*key.constant) : std::nullopt;
    }

    Register held(std::uint32_t index) const {
        return index < registers_.size() ? registers_[index] : Register{};
    }

    void hold(std::uint32_t index, const Register& value) {
        if (index >= registers_.size()) {
            registers_.resize(index + 1);
        }
        registers_[index] = value;
    }

    const Function& function_;
    const ChunkHeader& header_;
    std::vector<std::vector<Stored>> stored_;
    std::size_t pc_ = 0;
    std::vector<Table> tables_;
    std::vector<Register> registers_;
};

}  // namespace

std::vector<std::vector<KeyedStore>> key_paths(const Function& function,
                                               const ChunkHeader& header) {
    return PathFinder(function, header).run();
}

}  // namespace qd5::lua
