// A check of a JPEG before stb_image reads its header from memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// stb_image's reading of a JPEG's markers up to its frame header, from memory, walked as
// it walks them, to find a Huffman table of more than 256 codes: this stb_image writes those
// past the end of its tables, where later versions refuse the file. The walk stops where
// stb_image's reading would stop, so no table it reads is missed.
class StbJpegWalk {
public:
  StbJpegWalk(const uint8_t *data, size_t count) : data_(data), count_(count) {}

  // False for a file whose header stb_image must not read.
  bool TablesFit() {
    if (Marker() != 0xD8)
      return true;  // not a JPEG to stb_image
    unsigned marker = Marker();
    while (marker != 0xC0 && marker != 0xC1 && marker != 0xC2) {
      const Step step = Segment(marker);
      if (step != Step::kNext)
        return step == Step::kStbRefuses;
      marker = Marker();
      while (marker == kNoMarker) {
        if (at_ >= count_)
          return true;
        marker = Marker();
      }
    }
    return true;
  }

private:
  enum class Step { kNext, kStbRefuses, kTooManyCodes };
  static constexpr unsigned kNoMarker = 0xFF;

  // Past the end stb_image reads zeros.
  unsigned Get8() { return at_ < count_ ? data_[at_++] : 0; }
  int Get16() {
    const int high = int(Get8());
    return high << 8 | int(Get8());
  }
  void Skip(int length) { at_ = length < 0 ? count_ : std::min(count_, at_ + size_t(length)); }
  unsigned Marker() {
    unsigned byte = Get8();
    if (byte != 0xFF)
      return kNoMarker;
    while (byte == 0xFF)
      byte = Get8();
    return byte;
  }

  Step Segment(unsigned marker) {
    if (marker == 0xDD) {
      if (Get16() != 4)
        return Step::kStbRefuses;
      Get16();
      return Step::kNext;
    }
    if (marker == 0xDB)
      return QuantizationTables();
    if (marker == 0xC4)
      return HuffmanTables();
    if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {
      const int length = Get16();
      if (length < 2)
        return Step::kStbRefuses;
      Skip(length - 2);
      return Step::kNext;
    }
    return Step::kStbRefuses;  // no marker where one belongs, or one it does not know
  }

  Step QuantizationTables() {
    int left = Get16() - 2;
    while (left > 0) {
      const unsigned kind = Get8();
      const unsigned precision = kind >> 4;
      if (precision > 1 || (kind & 15) > 3)
        return Step::kStbRefuses;
      Skip(precision ? 128 : 64);
      left -= precision ? 129 : 65;
    }
    return left == 0 ? Step::kNext : Step::kStbRefuses;
  }

  Step HuffmanTables() {
    int left = Get16() - 2;
    while (left > 0) {
      const unsigned kind = Get8();
      if ((kind >> 4) > 1 || (kind & 15) > 3)
        return Step::kStbRefuses;
      int codes = 0;
      for (int i = 0; i < 16; ++i)
        codes += int(Get8());
      if (codes > 256)
        return Step::kTooManyCodes;
      Skip(codes);
      left -= 17 + codes;
    }
    return left == 0 ? Step::kNext : Step::kStbRefuses;
  }

  const uint8_t *data_;
  size_t count_;
  size_t at_ = 0;
};
