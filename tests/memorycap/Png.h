// PNG files of one colour, and reading the frames the host writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace memorycap {

// A width by height opaque PNG of 0xRRGGBB, in memory; empty when it cannot be encoded.
std::string SolidPng(int width, int height, uint32_t rgb);

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  // 0xRRGGBB of the pixel at (x, y).
  uint32_t At(int x, int y) const;
};

// False when bytes are no picture (a frame still being written).
bool DecodeFrame(const std::string &bytes, Frame *frame);

}  // namespace memorycap
