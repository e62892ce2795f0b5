#pragma once
// An archive's bytes before its data region, read in one piece: the header as stored and the
// index region unscrambled where it lies. An installation reads them once; the index, the
// judgement of earlier backups and a new front-part backup all work on these bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "archive/header.h"
#include "archive/index_region.h"
#include "os/file.h"

namespace qd5 {

// Bytes that are written before they are read, so never zero-filled first.
class Buffer {
  public:
    explicit Buffer(std::size_t size)
        : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(size)), size_(size) {}

    std::span<std::uint8_t> span() { return {bytes_.get(), size_}; }
    std::span<const std::uint8_t> span() const { return {bytes_.get(), size_}; }

  private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_;
};

// The most a front part (header and index region) may hold. Real ones hold a few MiB; a header
// claiming more is damaged, and refusing it keeps a forged position from sizing a buffer.
inline constexpr std::uint64_t max_front_size = std::uint64_t{256} << 20;

// Throws MalformedArchiveError when the header's positions contradict each other (parts that
// overlap would be rewritten twice) or put the data region above max_front_size, and
// ShortReadError when the data region starts past `file_size`. Nothing is sized from a header
// before this passes.
void check_positions(const ArchiveHeader& header, std::uint64_t file_size);

// check_positions for a front part of `length` bytes, which must end where its data region
// starts; MalformedArchiveError where it does not.
void check_front_length(const ArchiveHeader& header, std::uint64_t length);

class ArchiveFront {
  public:
    // The first header.data_pos bytes of `file`, once check_positions passes.
    static ArchiveFront read(File& file, const ArchiveHeader& header);
    // Takes over `stored`, which must hold exactly header.data_pos bytes, and unscrambles its
    // region; check_positions' errors.
    ArchiveFront(Buffer stored, const ArchiveHeader& header);

    const ArchiveHeader& header() const { return header_; }
    // The header as stored, then the region unscrambled.
    std::span<const std::uint8_t> bytes() const { return bytes_.span(); }
    std::span<std::uint8_t> region();
    std::span<const std::uint8_t> region() const;
    // Calls `use` with the bytes as the archive stores them; the region is scrambled for the
    // call only.
    void as_stored(const std::function<void(std::span<const std::uint8_t>)>& use);
    // A copy of the `size` bytes from `position` on, as the archive stores them.
    Bytes stored(std::uint64_t position, std::size_t size) const;

  private:
    void crypt_region();

    ArchiveHeader header_;
    Buffer bytes_;
};

// A region is rebuilt a copied piece at a time beside the bytes there, by write_index and by the
// judgement's walk alike: small enough for both to stay in cache.
inline constexpr std::size_t rebuild_piece_size = std::size_t{1} << 16;

// Rebuilds `front`'s region with `sizes` set (rebuild_window), scrambled, up to the last file
// record, and writes it where it differs from the archive's region, in order of position; the
// tail after it is left as stored. Throws check_block_sizes' error, writing nothing, for blocks
// too small to rebuild. The front's bytes are spent. Whether anything was written.
bool write_index(File& archive, ArchiveFront&& front, std::span<const SizeChange> sizes);

// The header as write_header stores it, then the index as write_index writes it, each only where
// it differs from `front`, which holds the archive's bytes: header before index, the order an
// installation's judgement relies on. Whether anything was written.
bool write_front(File& archive, ArchiveFront&& front, std::span<const SizeChange> sizes);

}  // namespace qd5
