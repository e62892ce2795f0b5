#include "os/changed_bytes.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/bytes.h"

namespace qd5 {

namespace {

// Blocks are compared whole first; only a block that differs is looked at byte by byte.
constexpr std::size_t block_size = 512;
// Equal bytes up to this long between two changes cost less written along than as another write.
constexpr std::size_t gap_written_along = 4096;

struct Stretch {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Where `wanted` and `now`, which differ, first and last differ.
Stretch differing_part(std::span<const std::uint8_t> wanted, std::span<const std::uint8_t> now) {
    std::size_t begin = 0;
    while (wanted[begin] == now[begin]) {
        ++begin;
    }
    std::size_t end = wanted.size();
    while (wanted[end - 1] == now[end - 1]) {
        --end;
    }
    return {begin, end};
}

// Calls `visit` with each stretch write_changed_bytes writes, in order of position.
template <class Visit>
void for_each_written_stretch(std::span<const std::uint8_t> wanted,
                              std::span<const std::uint8_t> now, Visit visit) {
    std::optional<Stretch> pending;
    for (std::size_t at = 0; at < wanted.size(); at += block_size) {
        const std::size_t size = std::min(block_size, wanted.size() - at);
        if (std::memcmp(wanted.data() + at, now.data() + at, size) == 0) {
            continue;
        }
        const Stretch part = differing_part(wanted.subspan(at, size), now.subspan(at, size));
        const Stretch change{at + part.begin, at + part.end};
        if (pending && change.begin - pending->end <= gap_written_along) {
            pending->end = change.end;
            continue;
        }
        if (pending) {
            visit(*pending);
        }
        pending = change;
    }
    if (pending) {
        visit(*pending);
    }
}

}  // namespace

bool write_changed_bytes(File& file, std::uint64_t position, std::span<const std::uint8_t> wanted,
                         std::span<const std::uint8_t> now) {
    bool wrote = false;
    for_each_written_stretch(wanted, now, [&](const Stretch& stretch) {
        file.write_at(position + stretch.begin,
                      wanted.subspan(stretch.begin, stretch.end - stretch.begin));
        wrote = true;
    });
    return wrote;
}

bool holds_changed_bytes(File& file, std::uint64_t position, std::span<const std::uint8_t> wanted,
                         std::span<const std::uint8_t> before) {
    bool holds = true;
    Bytes there;
    for_each_written_stretch(wanted, before, [&](const Stretch& stretch) {
        const auto bytes = wanted.subspan(stretch.begin, stretch.end - stretch.begin);
        there.resize(bytes.size());
        file.read_at(position + stretch.begin, there);
        holds = holds && std::ranges::equal(there, bytes);
    });
    return holds;
}

}  // namespace qd5
