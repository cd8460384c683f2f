// The pixels of a decoded still picture, as the decode worker hands them to the host's thread.
#pragma once

#include <cstdint>

#include "image/memory/WorkerMemory.h"

struct DecodedImage {
  unsigned width = 0;
  unsigned height = 0;
  /**
   * width * height pixels of 4 bytes, red, green, blue and alpha (not premultiplied), rows
   * from the top down with no padding; memory of the worker's own, mapped when large.
   */
  PixelBuffer pixels;
};
