/*
 * Splitting eats one span from the front, so the order of its takes is the layout, and joining
 * must append in that same order.
 */
#include "fuzz/folder_input.h"

#include <algorithm>
#include <limits>

namespace qd5::fuzz {

namespace {

constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();

// Takes up to `count` bytes from the front of `input`.
Bytes take(std::span<const std::uint8_t>& input, std::uint64_t count) {
    const auto taken =
        input.first(static_cast<std::size_t>(std::min<std::uint64_t>(count, input.size())));
    input = input.subspan(taken.size());
    return Bytes(taken.begin(), taken.end());
}

std::uint32_t take_u32(std::span<const std::uint8_t>& input) {
    Bytes bytes = take(input, 4);
    // Missing high bytes count as zero: 05 01 alone gives 261. With no input left the length is 0,
    // which makes a front backup empty, not absent.
    bytes.resize(4, 0);
    return load_u32_le(bytes.data());
}

}  // namespace

FolderInput split_input(std::span<const std::uint8_t> input) {
    FolderInput folder;
    // The inner call finishes before the outer body runs, so the archive starts just after its
    // length.
    folder.archive = take(input, take_u32(input));
    const std::uint32_t front_length = take_u32(input);
    if (front_length != absent) {
        folder.front_backup = take(input, front_length);
    }
    // An empty input would give no byte to index. Any nonzero byte marks a slot backup, though
    // join_input writes 1.
    if (!input.empty() && take(input, 1)[0] != 0) {
        folder.slot_backup = take(input, input.size());
    }
    return folder;
}

Bytes join_input(const FolderInput& folder) {
    Bytes out;
    append_u32_le(out, static_cast<std::uint32_t>(folder.archive.size()));
    out.insert(out.end(), folder.archive.begin(), folder.archive.end());
    append_u32_le(out, folder.front_backup ? static_cast<std::uint32_t>(folder.front_backup->size())
                                           : absent);
    if (folder.front_backup) {
        out.insert(out.end(), folder.front_backup->begin(), folder.front_backup->end());
    }
    out.push_back(folder.slot_backup ? 1 : 0);
    if (folder.slot_backup) {
        out.insert(out.end(), folder.slot_backup->begin(), folder.slot_backup->end());
    }
    return out;
}

}  // namespace qd5::fuzz
