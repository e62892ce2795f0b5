#include "os/piece_reader.h"

#include <algorithm>

namespace qd5 {

PieceReader::PieceReader(File& file, std::uint64_t position, std::uint64_t length, PieceOrder order)
    : file_(file),
      begin_(position),
      end_(position + length),
      order_(order),
      buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(read_piece_size, length))) {}

bool PieceReader::next() {
    if (begin_ == end_) {
        return false;
    }
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), end_ - begin_));
    if (order_ == PieceOrder::from_start) {
        position_ = begin_;
        begin_ += size;
    } else {
        end_ -= size;
        position_ = end_;
    }
    piece_ = std::span(buffer_).first(size);
    file_.read_at(position_, piece_);
    return true;
}

}  // namespace qd5
