// Writes PNG and APNG files for tests: frames of samples in the file's own format, each
// compressed with zlib, and the chunks kept apart until written so that a test can damage
// one (a sequence number, a region, a CRC) before the file is made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BinaryFile.h"

namespace apngwriter {

struct Frame {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 1;
  uint32_t height = 1;
  uint16_t delayNumerator = 1;
  uint16_t delayDenominator = 10;
  uint8_t dispose = 0;  // 0 none, 1 background, 2 previous
  uint8_t blend = 0;    // 0 source, 1 over
  // Rows of samples as the file stores them, without filter bytes; missing bytes are 0.
  std::vector<uint8_t> samples;
};

struct Image {
  uint32_t width = 1;
  uint32_t height = 1;
  uint8_t bitDepth = 8;
  uint8_t colourType = 6;             // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  bool interlaced = false;            // Adam7, for bit depths of 8 and 16 only
  std::vector<uint8_t> palette;       // PLTE's data, red, green, blue each
  std::vector<uint8_t> transparency;  // tRNS's data, none when empty
  uint32_t plays = 0;
  // Frame 0 is the default image (its fcTL before IDAT); otherwise defaultSamples are an
  // IDAT that is not part of the animation.
  bool defaultIsFrame = true;
  std::vector<uint8_t> defaultSamples;
  std::vector<Frame> frames;
  // No acTL, fcTL or fdAT: a still PNG of frames[0] (or defaultSamples).
  bool still = false;
};

struct Chunk {
  std::string type;  // four letters
  std::vector<uint8_t> data;
};

// The chunks of image after the signature, IHDR first and IEND last, sequence numbers from 0.
std::vector<Chunk> Chunks(const Image &image);
// The signature and the chunks, each with its length and CRC.
std::vector<uint8_t> Serialise(const std::vector<Chunk> &chunks);
inline std::vector<uint8_t> Encode(const Image &image) {
  return Serialise(Chunks(image));
}

// Bytes per row of width pixels of image's format.
size_t RowBytes(const Image &image, uint32_t width);
// A frame of one RGBA colour (an 8-bit RGBA image's samples).
Frame SolidFrame(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t rgba);
// The big-endian 32-bit value at data[at] set.
void Put32(std::vector<uint8_t> &data, size_t at, uint32_t value);

inline bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  return WriteBinaryFile(path, bytes);
}

}  // namespace apngwriter
