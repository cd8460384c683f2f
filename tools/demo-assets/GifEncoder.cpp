#include "tools/demo-assets/GifEncoder.h"

#include <cstddef>

namespace demo {

namespace {

// Colour-table bits written in the logical screen descriptor: 8 gives 256 entries.
constexpr int kTableBits = 8;
constexpr int kTableSize = 1 << kTableBits;
// LZW codes: literals 0..255, then clear and end; every code is 9 bits wide.
constexpr uint16_t kClearCode = kTableSize;
constexpr uint16_t kEndCode = kTableSize + 1;
constexpr int kCodeBits = kTableBits + 1;
// Literals written between two clear codes. The decoder adds a table entry for every
// code after the first, and widens codes when the table reaches 512; a clear before that
// keeps every code at 9 bits.
constexpr int kLiteralsPerClear = 250;

void PutWord(std::vector<uint8_t> &out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Packs codes least significant bit first, as GIF's LZW stream wants.
class CodeWriter {
public:
  void Put(uint16_t code) {
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += kCodeBits;
    while (count_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  std::vector<uint8_t> Finish() {
    if (count_ > 0) {
      bytes_.push_back(static_cast<uint8_t>(bits_ & 0xFF));
    }
    return bytes_;
  }

private:
  std::vector<uint8_t> bytes_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

// The image data of one frame: the minimum code size, then the LZW stream in sub-blocks of at most 255 bytes.
void PutImageData(std::vector<uint8_t> &out, const std::vector<uint8_t> &indices) {
  CodeWriter codes;
  int sinceClear = kLiteralsPerClear;
  for (uint8_t index : indices) {
    if (sinceClear == kLiteralsPerClear) {
      codes.Put(kClearCode);
      sinceClear = 0;
    }
    codes.Put(index);
    ++sinceClear;
  }
  codes.Put(kEndCode);
  const std::vector<uint8_t> stream = codes.Finish();
  out.push_back(kTableBits);
  for (size_t at = 0; at < stream.size(); at += 255) {
    const size_t length = stream.size() - at < 255 ? stream.size() - at : 255;
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), stream.begin() + static_cast<ptrdiff_t>(at),
               stream.begin() + static_cast<ptrdiff_t>(at + length));
  }
  out.push_back(0);
}

void PutHeader(std::vector<uint8_t> &out, const GifAnimation &animation) {
  for (char c : {'G', 'I', 'F', '8', '9', 'a'}) {
    out.push_back(static_cast<uint8_t>(c));
  }
  PutWord(out, static_cast<uint16_t>(animation.width));
  PutWord(out, static_cast<uint16_t>(animation.height));
  out.push_back(0x80 | ((kTableBits - 1) << 4) | (kTableBits - 1));  // global table of 256 entries
  out.push_back(0);                                                  // background colour index
  out.push_back(0);                                                  // no aspect ratio
  for (int i = 0; i < kTableSize; ++i) {
    const uint32_t rgb = i < static_cast<int>(animation.palette.size()) ? animation.palette[i] : 0;
    out.push_back(static_cast<uint8_t>(rgb >> 16));
    out.push_back(static_cast<uint8_t>(rgb >> 8));
    out.push_back(static_cast<uint8_t>(rgb));
  }
  // Loop forever (NETSCAPE2.0 application extension).
  const uint8_t loop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                          'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
  out.insert(out.end(), loop, loop + sizeof loop);
}

void PutFrame(std::vector<uint8_t> &out, const GifAnimation &animation, const std::vector<uint8_t> &indices) {
  // Graphic control extension: the frame's delay, no transparency, frames simply replace each other.
  out.insert(out.end(), {0x21, 0xF9, 4, 0x04});
  PutWord(out, animation.delay);
  out.insert(out.end(), {0, 0});
  // Image descriptor covering the whole screen, no local table.
  out.push_back(0x2C);
  PutWord(out, 0);
  PutWord(out, 0);
  PutWord(out, static_cast<uint16_t>(animation.width));
  PutWord(out, static_cast<uint16_t>(animation.height));
  out.push_back(0);
  PutImageData(out, indices);
}

bool Fits(const GifAnimation &animation) {
  if (animation.width <= 0 || animation.height <= 0 || animation.width > 0xFFFF ||
      animation.height > 0xFFFF) {
    return false;
  }
  if (animation.palette.empty() || animation.palette.size() > kTableSize || animation.frames.empty()) {
    return false;
  }
  const size_t pixels = static_cast<size_t>(animation.width) * static_cast<size_t>(animation.height);
  for (const std::vector<uint8_t> &frame : animation.frames) {
    if (frame.size() != pixels) {
      return false;
    }
    for (uint8_t index : frame) {
      if (index >= animation.palette.size()) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeGif(const GifAnimation &animation) {
  std::vector<uint8_t> out;
  if (!Fits(animation)) {
    return out;
  }
  PutHeader(out, animation);
  for (const std::vector<uint8_t> &frame : animation.frames) {
    PutFrame(out, animation, frame);
  }
  out.push_back(0x3B);
  return out;
}

}  // namespace demo
