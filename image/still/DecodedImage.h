// The pixels of a decoded still picture, as the decode worker hands them to the host's thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Memory.h"

struct DecodedImage {
  DecodedImage() = default;
  DecodedImage(DecodedImage &&) = default;
  // The pixels' pages go back to the system before the heap takes their block: a worker
  // thread's heap would otherwise keep tens of megabytes of a picture that was shown.
  DecodedImage &operator=(DecodedImage &&other) noexcept {
    platform::ReturnPages(pixels.data(), pixels.capacity());
    width = other.width;
    height = other.height;
    pixels = std::move(other.pixels);
    return *this;
  }
  ~DecodedImage() { platform::ReturnPages(pixels.data(), pixels.capacity()); }

  unsigned width = 0;
  unsigned height = 0;
  /**
   * width * height pixels of 4 bytes, red, green, blue and alpha (not premultiplied), rows
   * from the top down with no padding; memory of the C runtime's heap.
   */
  std::vector<uint8_t> pixels;
};
