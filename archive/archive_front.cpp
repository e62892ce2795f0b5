#include "archive/archive_front.h"

#include <algorithm>
#include <string>

#include "archive/crypt.h"
#include "base/errors.h"
#include "os/changed_bytes.h"

namespace qd5 {

void check_positions(const ArchiveHeader& header, std::uint64_t file_size) {
    if (header.dir_names_pos < header_size) {
        throw MalformedArchiveError("index position " + std::to_string(header.dir_names_pos) +
                                    " lies inside the " + std::to_string(header_size) +
                                    "-byte header");
    }
    if (header.data_pos <= header.dir_names_pos) {
        throw MalformedArchiveError("data region position " + std::to_string(header.data_pos) +
                                    " is not above index position " +
                                    std::to_string(header.dir_names_pos));
    }
    if (header.data_pos > max_front_size) {
        throw MalformedArchiveError("data region position " + std::to_string(header.data_pos) +
                                    " makes a front part above the limit of " +
                                    std::to_string(max_front_size) + " bytes (" +
                                    std::to_string(max_front_size >> 20) + " MiB)");
    }
    // Equality passes: an archive may end exactly where its data region would start, and
    // check_front_length depends on this.
    if (header.data_pos > file_size) {
        throw ShortReadError("the file ends at " + std::to_string(file_size) +
                             ", before its data region at " + std::to_string(header.data_pos));
    }
}

void check_front_length(const ArchiveHeader& header, std::uint64_t length) {
    if (length != header.data_pos) {
        throw MalformedArchiveError("the front part holds " + std::to_string(length) +
                                    " bytes, but its header puts the data region at " +
                                    std::to_string(header.data_pos));
    }
    // The length stands in for the file size, and it equals data_pos by now, so only the first
    // three checks can still throw.
    check_positions(header, length);
}

ArchiveFront ArchiveFront::read(File& file, const ArchiveHeader& header) {
    check_positions(header, file.size());
    Buffer stored(static_cast<std::size_t>(header.data_pos));
    file.read_at(0, stored.span());
    return ArchiveFront(std::move(stored), header);
}

ArchiveFront::ArchiveFront(Buffer stored, const ArchiveHeader& header)
    : header_(header), bytes_(std::move(stored)) {
    // Must precede crypt_region, whose subspan at dir_names_pos would be undefined if that
    // position lay past the buffer's end.
    check_front_length(header, bytes_.span().size());
    crypt_region();
}

std::span<std::uint8_t> ArchiveFront::region() {
    return bytes_.span().subspan(header_.dir_names_pos);
}

std::span<const std::uint8_t> ArchiveFront::region() const {
    return bytes_.span().subspan(header_.dir_names_pos);
}

void ArchiveFront::as_stored(const std::function<void(std::span<const std::uint8_t>)>& use) {
    crypt_region();
    // The destructor applies the same keyed XOR again, which restores the plain region even when
    // `use` throws.
    struct Unscramble {
        ArchiveFront& front;
        ~Unscramble() { front.crypt_region(); }
    } after{*this};
    use(bytes_.span());
}

Bytes ArchiveFront::stored(std::uint64_t position, std::size_t size) const {
    const auto bytes = bytes_.span().subspan(static_cast<std::size_t>(position), size);
    Bytes copy(bytes.begin(), bytes.end());
    const std::uint64_t from = std::max<std::uint64_t>(position, header_.dir_names_pos);
    if (from < position + size) {
        crypt_in_place(std::span(copy).subspan(static_cast<std::size_t>(from - position)), mwk_key,
                       from);
    }
    return copy;
}

void ArchiveFront::crypt_region() {
    crypt_in_place(region(), mwk_key, header_.dir_names_pos);
}

bool write_index(File& archive, ArchiveFront&& front, std::span<const SizeChange> sizes) {
    const IndexLayout layout = locate_blocks(front.region());
    check_block_sizes(layout);
    const auto region = front.region().first(layout.end);
    const std::uint64_t region_position = front.header().dir_names_pos;
    Bytes rebuilt;
    bool wrote = false;
    for (std::size_t start = 0; start < region.size(); start += rebuild_piece_size) {
        const auto now = region.subspan(start, std::min(rebuild_piece_size, region.size() - start));
        // A run that finds the index rebuilt already copies nothing to see that.
        if (!rebuild_changes(now, start, layout, sizes)) {
            continue;
        }
        rebuilt.assign(now.begin(), now.end());
        rebuild_window(rebuilt, start, layout, sizes);
        // Scrambled alike, the two differ where they did: only those bytes are written.
        crypt_in_place(rebuilt, mwk_key, region_position + start);
        crypt_in_place(now, mwk_key, region_position + start);
        wrote = write_changed_bytes(archive, region_position + start, rebuilt, now) || wrote;
    }
    return wrote;
}

bool write_front(File& archive, ArchiveFront&& front, std::span<const SizeChange> sizes) {
    const Bytes header = stored_header(front.header());
    const bool header_written =
        write_changed_bytes(archive, 0, header, front.bytes().first(header.size()));
    // write_index comes first in the expression so that it runs even when the header was written.
    return write_index(archive, std::move(front), sizes) || header_written;
}

}  // namespace qd5
