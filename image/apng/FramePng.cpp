/*
 * Joins pieces, some copied into made_ and some left in the caller's memory, into one byte stream
 * that Read consumes in the order added.
 */
#include "image/apng/FramePng.h"

#include <algorithm>
#include <cstring>

void FramePng::Clear() {
  made_.clear();
  pieces_.clear();
  piece_ = 0;
  read_ = 0;
}

void FramePng::AddMade(const uint8_t *bytes, size_t size) {
  // An offset, not a pointer, since a later insert may move made_'s bytes.
  pieces_.push_back({nullptr, made_.size(), size});
  made_.insert(made_.end(), bytes, bytes + size);
}

void FramePng::AddFile(const uint8_t *bytes, size_t size) {
  pieces_.push_back({bytes, 0, size});
}

bool FramePng::Read(uint8_t *to, size_t length) {
  while (length > 0) {
    if (piece_ == pieces_.size())
      return false;
    const Piece &piece = pieces_[piece_];
    const uint8_t *from = (piece.file ? piece.file : made_.data() + piece.at) + read_;
    // With pieces of 8 and 25 bytes, a first Read of 12 takes 8, then 4, leaving read_ at 4.
    const size_t count = std::min(length, piece.size - read_);
    std::memcpy(to, from, count);
    to += count;
    length -= count;
    read_ += count;
    if (read_ == piece.size) {
      ++piece_;
      read_ = 0;
    }
  }
  return true;
}

void FramePng::Release() {
  made_ = {};
  pieces_ = {};
  piece_ = 0;
  read_ = 0;
}
