// The PNG of one APNG frame as the still PNG decoder reads it: a few bytes made here (the
// signature, an IHDR, the chunks' new lengths, types and CRCs) around the file's compressed
// data, which is read where it lies rather than copied into a PNG of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FramePng {
public:
  // Starts a new PNG, empty, read from its start.
  void Clear();
  // Adds bytes made by the caller, kept here.
  void AddMade(const uint8_t *bytes, size_t size);
  // Adds bytes of the file, which the caller keeps while the PNG is read.
  void AddFile(const uint8_t *bytes, size_t size);
  // The next length bytes of the PNG into to; false when the PNG holds fewer.
  bool Read(uint8_t *to, size_t length);
  // Frees what was kept.
  void Release();

private:
  struct Piece {
    const uint8_t *file;  // nullptr for bytes kept in made_
    size_t at;            // offset in made_ when made
    size_t size;
  };

  std::vector<uint8_t> made_;
  std::vector<Piece> pieces_;
  size_t piece_ = 0;  // the piece read next
  size_t read_ = 0;   // bytes of it already read
};
