#pragma once
// AccUnpack: reads packed little-endian records out of a byte buffer, one after another.
// A read that would pass the end throws OutOfRangeError and leaves `offset` where it was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"

namespace qd5 {

// Layout items. Each knows its width and how to load and store itself; a value item stores
// exactly its own type, so a field of the wrong width does not compile.
struct u32 {
    static constexpr std::size_t width = 4;
    static constexpr bool has_value = true;
    static std::tuple<std::uint32_t> load(const std::uint8_t* p) { return {load_u32_le(p)}; }
    template <class T>
    static void store(Bytes& out, const T& value) {
        static_assert(std::is_same_v<T, std::uint32_t>, "a u32 item holds a std::uint32_t");
        append_u32_le(out, value);
    }
};

struct u64 {
    static constexpr std::size_t width = 8;
    static constexpr bool has_value = true;
    static std::tuple<std::uint64_t> load(const std::uint8_t* p) { return {load_u64_le(p)}; }
    template <class T>
    static void store(Bytes& out, const T& value) {
        static_assert(std::is_same_v<T, std::uint64_t>, "a u64 item holds a std::uint64_t");
        append_u64_le(out, value);
    }
};

// Skipped on loading, zeros on storing.
template <std::size_t N>
struct skip {
    static constexpr std::size_t width = N;
    static constexpr bool has_value = false;
    static std::tuple<> load(const std::uint8_t*) { return {}; }
    static void store(Bytes& out) { append_zeros(out, N); }
};

// A packed sequence of items, without alignment.
template <class... Items>
struct Layout {
    static constexpr std::array<std::size_t, sizeof...(Items)> item_offsets() {
        std::array<std::size_t, sizeof...(Items)> offsets{};
        std::size_t at = 0;
        std::size_t i = 0;
        ((offsets[i++] = at, at += Items::width), ...);
        return offsets;
    }

    static constexpr std::size_t width = (Items::width + ... + 0);

    static auto load(const std::uint8_t* p) {
        return load_items(p, std::index_sequence_for<Items...>{});
    }

    // Appends the items; `values` holds one value per value item, in order.
    template <class Values>
    static void store(Bytes& out, const Values& values) {
        store_items<0, Items...>(out, values);
    }

    // Where item I starts within the record.
    template <std::size_t I>
    static constexpr std::size_t offset_of() {
        return item_offsets()[I];
    }

    // Calls visit(offset, width) for each skipped item: the bytes store leaves zero.
    template <class Visit>
    static constexpr void for_each_skip(Visit visit) {
        constexpr auto offsets = item_offsets();
        std::size_t i = 0;
        ((Items::has_value ? void() : visit(offsets[i], Items::width), ++i), ...);
    }

  private:
    template <std::size_t V, class Values>
    static void store_items(Bytes&, const Values&) {
        static_assert(V == std::tuple_size_v<Values>, "one value per value item");
    }

    template <std::size_t V, class First, class... Rest, class Values>
    static void store_items(Bytes& out, const Values& values) {
        if constexpr (First::has_value) {
            First::store(out, std::get<V>(values));
            store_items<V + 1, Rest...>(out, values);
        } else {
            First::store(out);
            store_items<V, Rest...>(out, values);
        }
    }

    template <std::size_t... I>
    static auto load_items(const std::uint8_t* p, std::index_sequence<I...>) {
        constexpr auto offsets = item_offsets();
        return std::tuple_cat(Items::load(p + offsets[I])...);
    }
};

// Assigns loaded values to a record's fields (a tuple of references, fields_of(record)), which
// must have the values' types in the same order.
template <class... Fields, class... Values>
void assign_fields(std::tuple<Fields&...> fields, const std::tuple<Values...>& values) {
    static_assert((std::is_same_v<Fields, Values> && ...),
                  "a record's fields must match its layout's items, in order and width");
    fields = values;
}

// Throws OutOfRangeError unless `count` items of `width` bytes from `offset` on fit in `size`.
void require_inside(std::size_t offset, std::size_t width, std::uint64_t count, std::size_t size);

class AccUnpack {
  public:
    explicit AccUnpack(std::span<const std::uint8_t> data, std::size_t offset = 0)
        : data(data), offset(offset) {}

    // One value for a single-value layout, a tuple otherwise (empty for skips only).
    template <class L>
    auto unpack() {
        require(L::width, 1);
        auto values = L::load(data.data() + offset);
        offset += L::width;
        if constexpr (std::tuple_size_v<decltype(values)> == 1) {
            return std::get<0>(values);
        } else {
            return values;
        }
    }

    // `count` results of unpack<L>; the count is checked against the bytes left before
    // anything is allocated, so a hostile count fails at once.
    template <class L>
    auto unpack_list(std::uint64_t count) {
        require(L::width, count);
        std::vector<decltype(unpack<L>())> list;
        list.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            list.push_back(unpack<L>());
        }
        return list;
    }

    // The same, each result assigned to a new Record's fields_of(record).
    template <class L, class Record>
    std::vector<Record> unpack_list(std::uint64_t count) {
        require(L::width, count);
        // Each record is built where it lands: no separate pass zeroing the whole list first.
        std::vector<Record> list;
        list.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            assign_fields(fields_of(list.emplace_back()), L::load(data.data() + offset));
            offset += L::width;
        }
        return list;
    }

    std::size_t remaining() const { return offset < data.size() ? data.size() - offset : 0; }

    std::span<const std::uint8_t> data;
    std::size_t offset = 0;

  private:
    void require(std::size_t width, std::uint64_t count) const;
};

}  // namespace qd5
