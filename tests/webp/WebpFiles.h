// WebP fixtures written by libwebp's own encoder and muxer, for the WebP decoder's tests and
// the seeds of its fuzz target: pictures of a pattern, stills, and animations assembled
// frame by frame exactly as asked (the muxer merges nothing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BinaryFile.h"

namespace webpfiles {

struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, not premultiplied
};

// A picture of stripes and a gradient that differs with seed; with alpha, its alpha is
// 0 or 255 in blocks (binary, so that blending it has one exact result) or, when soft,
// a ramp through every value.
enum class Alpha { kOpaque, kBinary, kSoft };
Picture Pattern(unsigned width, unsigned height, unsigned seed, Alpha alpha = Alpha::kOpaque);

// A still WebP of picture: lossless keeping every pixel exactly (transparent ones too), or
// lossy at quality 75.
std::vector<uint8_t> EncodeStill(const Picture &picture, bool lossless);

struct Frame {
  std::vector<uint8_t> still;  // a still WebP, the frame's picture
  unsigned x = 0;              // even: the format stores offsets halved
  unsigned y = 0;
  int duration = 100;  // milliseconds
  bool disposeToBackground = false;
  bool blend = true;
};

// An animation of frames over a canvas of the size given; loopCount as the file stores it.
// Empty if the muxer refuses it.
std::vector<uint8_t> MuxAnimation(unsigned canvasWidth, unsigned canvasHeight,
                                  const std::vector<Frame> &frames, int loopCount);

inline bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  return WriteBinaryFile(path, bytes);
}

}  // namespace webpfiles
