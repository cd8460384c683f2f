#include "tests/support/GifWriter.h"

#include <cstdio>

namespace gifwriter {
namespace {

// Every frame uses 8-bit codes: clear is 256, end of information 257, codes 9 bits wide.
constexpr unsigned kMinCodeSize = 8;
constexpr unsigned kClearCode = 1u << kMinCodeSize;
constexpr unsigned kEndCode = kClearCode + 1;
constexpr unsigned kCodeWidth = kMinCodeSize + 1;
// Literal codes after a clear before decoders widen the codes: keep below it.
constexpr unsigned kCodesPerClear = (1u << kMinCodeSize) - 2;

void PutShort(std::vector<uint8_t> &out, unsigned value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
}

// Packs codes least significant bit first.
class BitPacker {
public:
  void Put(unsigned code) {
    for (unsigned bit = 0; bit < kCodeWidth; ++bit) {
      if (used_ == 0)
        bytes_.push_back(0);
      bytes_.back() |= uint8_t(((code >> bit) & 1u) << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
  unsigned used_ = 0;
};

std::vector<uint8_t> CompressFrame(const Frame &frame) {
  BitPacker packer;
  const size_t count = size_t(frame.width) * frame.height;
  if (frame.damaged) {
    // The first code after a clear must be a literal; one past the end code is not.
    packer.Put(kClearCode);
    packer.Put(kEndCode + 1);
    packer.Put(kEndCode);
    return packer.Bytes();
  }
  for (size_t i = 0; i < count; ++i) {
    if (i % kCodesPerClear == 0)
      packer.Put(kClearCode);
    packer.Put(i < frame.indices.size() ? frame.indices[i] : 0);
  }
  packer.Put(kEndCode);
  return packer.Bytes();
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

void PutFrame(std::vector<uint8_t> &out, const Frame &frame) {
  if (frame.control)
    PutControl(out, frame);
  out.push_back(0x2C);
  PutShort(out, frame.left);
  PutShort(out, frame.top);
  PutShort(out, frame.width);
  PutShort(out, frame.height);
  out.push_back(0);  // no local colour table, not interlaced
  out.push_back(uint8_t(kMinCodeSize));
  PutSubBlocks(out, CompressFrame(frame));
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
  for (const Frame &frame : image.frames)
    PutFrame(out, frame);
  out.push_back(0x3B);
  return out;
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace gifwriter
