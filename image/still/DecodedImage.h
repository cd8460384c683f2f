// The pixels of a decoded still picture, as the decode worker hands them to the host's thread.
#pragma once

#include <cstdint>
#include <vector>

struct DecodedImage {
  unsigned width = 0;
  unsigned height = 0;
  /**
   * width * height pixels of 4 bytes, red, green, blue and alpha (not premultiplied), rows
   * from the top down with no padding; memory of the C runtime's heap.
   */
  std::vector<uint8_t> pixels;
};
