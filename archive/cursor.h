#pragma once
// AccUnpack: reads packed little-endian records out of a byte buffer, one after another.
// A read that would pass the end throws OutOfRangeError and leaves `offset` where it was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "archive/bytes.h"
#include "archive/errors.h"

namespace qd5 {

// Layout items. Each knows its width; value items also know how to load themselves.
struct u32 {
    static constexpr std::size_t width = 4;
    static std::tuple<std::uint32_t> load(const std::uint8_t* p) { return {load_u32_le(p)}; }
};

struct u64 {
    static constexpr std::size_t width = 8;
    static std::tuple<std::uint64_t> load(const std::uint8_t* p) { return {load_u64_le(p)}; }
};

template <std::size_t N>
struct skip {
    static constexpr std::size_t width = N;
    static std::tuple<> load(const std::uint8_t*) { return {}; }
};

// A packed sequence of items, without alignment.
template <class... Items>
struct Layout {
    static constexpr std::size_t width = (Items::width + ... + 0);

    static auto load(const std::uint8_t* p) {
        return load_items(p, std::index_sequence_for<Items...>{});
    }

  private:
    static constexpr std::array<std::size_t, sizeof...(Items)> item_offsets() {
        std::array<std::size_t, sizeof...(Items)> offsets{};
        std::size_t at = 0;
        std::size_t i = 0;
        ((offsets[i++] = at, at += Items::width), ...);
        return offsets;
    }

    template <std::size_t... I>
    static auto load_items(const std::uint8_t* p, std::index_sequence<I...>) {
        constexpr auto offsets = item_offsets();
        return std::tuple_cat(Items::load(p + offsets[I])...);
    }
};

using DirRecordLayout = Layout<u32, u32, u32, skip<4>>;
using FileRecordLayout = Layout<u64, u32, u64, u32, u32, skip<4>>;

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

    // The same, each result passed to Record's constructor in field order.
    template <class L, class Record>
    std::vector<Record> unpack_list(std::uint64_t count) {
        require(L::width, count);
        std::vector<Record> list;
        list.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            list.push_back(std::make_from_tuple<Record>(L::load(data.data() + offset)));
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
