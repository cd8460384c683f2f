// Writes GIF files for tests and benchmarks: a logical screen, a global colour table and
// frames, optional graphic control extensions and frames whose data is damaged. Image data
// is stored uncompressed by default (one 9-bit code per pixel, a clear code every few codes
// keeping the code width at its minimum), or LZW-compressed as real GIF encoders write it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BinaryFile.h"

namespace gifwriter {

struct Frame {
  uint16_t left = 0;
  uint16_t top = 0;
  uint16_t width = 1;
  uint16_t height = 1;
  // width * height colour indices, rows top to bottom; missing ones are 0.
  std::vector<uint8_t> indices;
  // A graphic control extension before the image descriptor.
  bool control = false;
  uint16_t delay = 0;         // hundredths of a second
  int transparentIndex = -1;  // -1 for none
  uint8_t disposal = 0;
  // The image data starts with a code no decoder accepts (the block structure stays valid).
  bool damaged = false;
};

struct Image {
  uint16_t width = 1;
  uint16_t height = 1;
  // Global colour table, 0xRRGGBB each; padded with black to a power of two of at least 2.
  std::vector<uint32_t> palette = {0x000000, 0xFFFFFF};
  std::vector<Frame> frames;
  // The looping extension's count (0 loops forever); -1 writes no such extension.
  int loops = -1;
  // LZW-compressed image data: codes from the colour table's bits plus one up to 12, a
  // dictionary of up to 4096 codes, cleared when full. Every index must be in the table.
  bool compressed = false;
};

// A frame covering left, top, width, height filled with one colour index.
Frame SolidFrame(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t index);

// A square GIF, side pixels a side, of solid frames cycling red, green, blue and white.
Image SolidSquare(uint16_t side, int frames);

// The bytes of a GIF89a file.
std::vector<uint8_t> Encode(const Image &image);
// Writes bytes to path; false on failure.
inline bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  return WriteBinaryFile(path, bytes);
}

}  // namespace gifwriter
