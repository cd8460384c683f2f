// The demo's two animations besides its GIF, each drawn frame by frame as whole canvases,
// and their files: an animated WebP by libwebp's animation encoder and an APNG whose frames
// after the first hold only the region that changed.
#pragma once

#include <cstdint>
#include <vector>

namespace demo {

// Width * height * 4 bytes, red, green, blue, alpha (not premultiplied), rows top to bottom.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Frames that each show for the same time, and play forever.
struct RgbaAnimation {
  std::vector<Canvas> frames;
  int delayMs = 100;
};

// A sticker with soft edges on a violet to orange gradient, a glowing ball crossing it:
// full colour and soft alpha, which a GIF cannot hold.
RgbaAnimation BallAnimation();
// Four bars rising one by one on a dark teal ground, then starting over.
RgbaAnimation BarsAnimation();

// A lossless WebP of animation: every pixel as drawn, transparent ones too. Empty if
// libwebp refuses it.
std::vector<uint8_t> EncodeWebp(const RgbaAnimation &animation);
// An APNG of animation: the first frame whole, each later one only the box of pixels that
// changed, put over the canvas without blending. Empty if the frames do not share a size
// or the delay does not fit in the file's 16 bits of milliseconds.
std::vector<uint8_t> EncodeApng(const RgbaAnimation &animation);

}  // namespace demo
