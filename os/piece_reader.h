#pragma once
// A stretch of a file read a piece at a time into one buffer: slots, backups and copies may be
// too large to hold at once.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "os/file.h"

namespace qd5 {

// The most a piece holds.
inline constexpr std::size_t read_piece_size = std::size_t{1} << 20;

// From the end back, every piece but the first in the file holds read_piece_size bytes, so a
// stretch of records of a width dividing it splits only between records.
enum class PieceOrder { from_start, from_end };

class PieceReader {
  public:
    // `length` bytes of `file` from `position` on; nothing is read before next().
    PieceReader(File& file, std::uint64_t position, std::uint64_t length,
                PieceOrder order = PieceOrder::from_start);

    // Reads the next piece; false once the whole stretch has been read.
    bool next();
    // The piece last read, the caller's to change (as unscrambling does), and where it lies in
    // the file.
    std::span<std::uint8_t> piece() { return piece_; }
    std::uint64_t position() const { return position_; }

  private:
    File& file_;
    std::uint64_t begin_;  // the stretch still to read is [begin_, end_)
    std::uint64_t end_;
    PieceOrder order_;
    Bytes buffer_;
    std::span<std::uint8_t> piece_;
    std::uint64_t position_ = 0;
};

}  // namespace qd5
