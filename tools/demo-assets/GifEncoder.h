// A small GIF89a encoder for the demo's animation: one global palette, full-size frames,
// a loop extension, and LZW data kept at its narrowest code width.
#pragma once

#include <cstdint>
#include <vector>

namespace demo {

struct GifAnimation {
  int width = 0;
  int height = 0;
  // At most 256 colours, 0xRRGGBB each.
  std::vector<uint32_t> palette;
  // Each frame holds width * height palette indices, rows top to bottom.
  std::vector<std::vector<uint8_t>> frames;
  // Time each frame is shown, in hundredths of a second.
  uint16_t delay = 20;
};

// The bytes of the GIF file; empty when the sizes, palette or frames do not fit together.
std::vector<uint8_t> EncodeGif(const GifAnimation &animation);

}  // namespace demo
