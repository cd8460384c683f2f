#include "tests/support/GifWriter.h"

#include <cstdint>
#include <cstdio>

namespace gifwriter {
namespace {

// Uncompressed data uses 8-bit literals: clear is 256, end of information 257, codes 9 bits wide.
constexpr unsigned kUncompressedLiteralBits = 8;
// Literal codes after a clear before decoders widen the codes: keep below it.
constexpr unsigned kCodesPerClear = (1u << kUncompressedLiteralBits) - 2;
// Codes grow no wider than 12 bits: 4096 of them.
constexpr unsigned kMaxCodeBits = 12;
constexpr unsigned kMaxCodes = 1u << kMaxCodeBits;

void PutShort(std::vector<uint8_t> &out, unsigned value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
}

// Packs codes of the current width least significant bit first, starting with a clear code
// at the narrowest width; literalBits is the image data's minimum code size.
class CodePacker {
public:
  explicit CodePacker(unsigned literalBits)
      : literalBits_(literalBits), clear_(1u << literalBits), width_(literalBits + 1) {
    Clear();
  }

  unsigned ClearCode() const { return clear_; }
  unsigned EndCode() const { return clear_ + 1; }
  // The first code a dictionary gives a string after a clear.
  unsigned FirstStringCode() const { return clear_ + 2; }

  void Put(unsigned code) {
    for (unsigned bit = 0; bit < width_; ++bit) {
      if (used_ == 0)
        bytes_.push_back(0);
      bytes_.back() |= uint8_t(((code >> bit) & 1u) << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  // A clear code, after which decoders read codes at the narrowest width again.
  void Clear() {
    Put(clear_);
    width_ = literalBits_ + 1;
  }
  // Decoders add a dictionary entry for each code after the first and widen their codes once
  // the next entry's code no longer fits: called with that code after each code but the first.
  void FollowDictionary(unsigned nextCode) {
    if (nextCode >= (1u << width_) && width_ < kMaxCodeBits)
      ++width_;
  }
  const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
  const unsigned literalBits_;
  const unsigned clear_;
  unsigned width_;
  std::vector<uint8_t> bytes_;
  unsigned used_ = 0;
};

// The strings an LZW encoder has seen since its last clear, each a code for (the code of its
// prefix, one more index), in a small open-addressing table.
class LzwDictionary {
public:
  explicit LzwDictionary(unsigned firstCode) : firstCode_(firstCode) { Reset(); }

  void Reset() {
    keys_.assign(kSlots, kEmpty);
    codes_.assign(kSlots, 0);
    next_ = firstCode_;
  }
  // The code of prefix followed by index; -1 when it is not in the dictionary.
  int Find(unsigned prefix, uint8_t index) const {
    const size_t slot = SlotOf(Key(prefix, index));
    return keys_[slot] == kEmpty ? -1 : int(codes_[slot]);
  }
  // Gives prefix followed by index the next code.
  void Add(unsigned prefix, uint8_t index) {
    const uint32_t key = Key(prefix, index);
    const size_t slot = SlotOf(key);
    keys_[slot] = key;
    codes_[slot] = uint16_t(next_++);
  }
  unsigned NextCode() const { return next_; }
  bool Full() const { return next_ == kMaxCodes; }

private:
  static constexpr size_t kSlots = 2 * kMaxCodes;  // at most half full: short probes
  static constexpr uint32_t kEmpty = UINT32_MAX;

  static uint32_t Key(unsigned prefix, uint8_t index) { return uint32_t(prefix) << 8 | index; }
  // The slot holding key, or the empty one where it would go.
  size_t SlotOf(uint32_t key) const {
    size_t slot = (key * 2654435761u) % kSlots;
    while (keys_[slot] != kEmpty && keys_[slot] != key)
      slot = (slot + 1) % kSlots;
    return slot;
  }

  const unsigned firstCode_;
  std::vector<uint32_t> keys_;
  std::vector<uint16_t> codes_;
  unsigned next_ = 0;
};

uint8_t IndexAt(const Frame &frame, size_t i) {
  return i < frame.indices.size() ? frame.indices[i] : 0;
}

// The first code after a clear must be a literal; one past the end code is not.
std::vector<uint8_t> DamagedData(unsigned literalBits) {
  CodePacker packer(literalBits);
  packer.Put(packer.EndCode() + 1);
  packer.Put(packer.EndCode());
  return packer.Bytes();
}

// One literal code per pixel, cleared before decoders would widen the codes.
std::vector<uint8_t> UncompressedData(const Frame &frame) {
  CodePacker packer(kUncompressedLiteralBits);
  const size_t count = size_t(frame.width) * frame.height;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && i % kCodesPerClear == 0)
      packer.Clear();
    packer.Put(IndexAt(frame, i));
  }
  packer.Put(packer.EndCode());
  return packer.Bytes();
}

// Greedy LZW: the longest string already in the dictionary goes out as one code, and that
// string with the next index becomes a new entry; a full dictionary is cleared.
std::vector<uint8_t> LzwData(const Frame &frame, unsigned literalBits) {
  CodePacker packer(literalBits);
  LzwDictionary dictionary(packer.FirstStringCode());
  const size_t count = size_t(frame.width) * frame.height;
  unsigned prefix = IndexAt(frame, 0);
  for (size_t i = 1; i < count; ++i) {
    const uint8_t index = IndexAt(frame, i);
    const int code = dictionary.Find(prefix, index);
    if (code >= 0) {
      prefix = unsigned(code);
      continue;
    }
    packer.Put(prefix);
    packer.FollowDictionary(dictionary.NextCode());
    dictionary.Add(prefix, index);
    if (dictionary.Full()) {
      packer.Clear();
      dictionary.Reset();
    }
    prefix = index;
  }
  packer.Put(prefix);
  packer.FollowDictionary(dictionary.NextCode());
  packer.Put(packer.EndCode());
  return packer.Bytes();
}

std::vector<uint8_t> FrameData(const Frame &frame, unsigned literalBits, bool compressed) {
  if (frame.damaged)
    return DamagedData(literalBits);
  return compressed ? LzwData(frame, literalBits) : UncompressedData(frame);
}

void PutSubBlocks(std::vector<uint8_t> &out, const std::vector<uint8_t> &data) {
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t length = data.size() - at < 255 ? data.size() - at : 255;
    out.push_back(uint8_t(length));
    out.insert(out.end(), data.begin() + at, data.begin() + at + length);
  }
  out.push_back(0);
}

void PutControl(std::vector<uint8_t> &out, const Frame &frame) {
  out.push_back(0x21);
  out.push_back(0xF9);
  out.push_back(4);
  out.push_back(uint8_t(((frame.disposal & 7) << 2) | (frame.transparentIndex >= 0 ? 1 : 0)));
  PutShort(out, frame.delay);
  out.push_back(uint8_t(frame.transparentIndex >= 0 ? frame.transparentIndex : 0));
  out.push_back(0);
}

// The application extension "NETSCAPE2.0" with its loop count.
void PutLoops(std::vector<uint8_t> &out, unsigned loops) {
  const char name[] = "NETSCAPE2.0";
  out.push_back(0x21);
  out.push_back(0xFF);
  out.push_back(11);
  out.insert(out.end(), name, name + 11);
  out.push_back(3);
  out.push_back(1);
  PutShort(out, loops);
  out.push_back(0);
}

void PutFrame(std::vector<uint8_t> &out, const Frame &frame, unsigned literalBits, bool compressed) {
  if (frame.control)
    PutControl(out, frame);
  out.push_back(0x2C);
  PutShort(out, frame.left);
  PutShort(out, frame.top);
  PutShort(out, frame.width);
  PutShort(out, frame.height);
  out.push_back(0);  // no local colour table, not interlaced
  out.push_back(uint8_t(literalBits));
  PutSubBlocks(out, FrameData(frame, literalBits, compressed));
}

}  // namespace

Frame SolidFrame(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t index) {
  Frame frame;
  frame.left = left;
  frame.top = top;
  frame.width = width;
  frame.height = height;
  frame.indices.assign(size_t(width) * height, index);
  return frame;
}

Image SolidSquare(uint16_t side, int frames) {
  Image image;
  image.width = side;
  image.height = side;
  image.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  for (int i = 0; i < frames; ++i)
    image.frames.push_back(SolidFrame(0, 0, side, side, uint8_t(i % 4)));
  return image;
}

std::vector<uint8_t> Encode(const Image &image) {
  unsigned sizeBits = 1;
  while ((1u << sizeBits) < image.palette.size() && sizeBits < 8)
    ++sizeBits;

  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  PutShort(out, image.width);
  PutShort(out, image.height);
  out.push_back(uint8_t(0x80 | ((sizeBits - 1) << 4) | (sizeBits - 1)));
  out.push_back(0);  // background colour index
  out.push_back(0);  // no aspect ratio
  for (unsigned i = 0; i < (1u << sizeBits); ++i) {
    const uint32_t colour = i < image.palette.size() ? image.palette[i] : 0;
    out.push_back(uint8_t(colour >> 16));
    out.push_back(uint8_t(colour >> 8));
    out.push_back(uint8_t(colour));
  }
  if (image.loops >= 0)
    PutLoops(out, unsigned(image.loops));
  // Compressed data takes its literals from the colour table's bits, 2 at least.
  const unsigned literalBits = image.compressed ? (sizeBits < 2 ? 2 : sizeBits) : kUncompressedLiteralBits;
  for (const Frame &frame : image.frames)
    PutFrame(out, frame, literalBits, image.compressed);
  out.push_back(0x3B);
  return out;
}

}  // namespace gifwriter
