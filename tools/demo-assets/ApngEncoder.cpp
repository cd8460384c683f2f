// The demo's APNG, through the APNG writer of the tests: 8-bit RGBA frames, the first the
// whole canvas and the default image, each later one the box of pixels that changed.
#include <algorithm>
#include <cstddef>

#include "tests/support/ApngWriter.h"
#include "tools/demo-assets/Animations.h"

namespace demo {

namespace {

struct Box {
  int left, top, right, bottom;  // right and bottom past the box
};

// The smallest box holding every pixel where after differs from before; one pixel if none.
Box ChangedBox(const Canvas &before, const Canvas &after) {
  Box box{after.width, after.height, 0, 0};
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      const size_t at = (size_t(y) * after.width + x) * 4;
      if (!std::equal(&after.rgba[at], &after.rgba[at + 4], &before.rgba[at])) {
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
               std::max(box.bottom, y + 1)};
      }
    }
  }
  if (box.right == 0) {
    return {0, 0, 1, 1};
  }
  return box;
}

apngwriter::Frame FrameOf(const Canvas &canvas, const Box &box, int delayMs) {
  apngwriter::Frame frame;
  frame.x = uint32_t(box.left);
  frame.y = uint32_t(box.top);
  frame.width = uint32_t(box.right - box.left);
  frame.height = uint32_t(box.bottom - box.top);
  frame.delayNumerator = uint16_t(delayMs);
  frame.delayDenominator = 1000;
  frame.blend = 0;    // source: the region's pixels replace the canvas's
  frame.dispose = 0;  // none: the next frame starts from this one
  for (int y = box.top; y < box.bottom; ++y) {
    const auto row = canvas.rgba.begin() + (std::ptrdiff_t(y) * canvas.width + box.left) * 4;
    frame.samples.insert(frame.samples.end(), row, row + (box.right - box.left) * 4);
  }
  return frame;
}

}  // namespace

std::vector<uint8_t> EncodeApng(const RgbaAnimation &animation) {
  if (animation.frames.empty() || animation.delayMs <= 0 || animation.delayMs > 65535) {
    return {};
  }
  const Canvas &first = animation.frames.front();
  apngwriter::Image image;
  image.width = uint32_t(first.width);
  image.height = uint32_t(first.height);
  image.plays = 0;
  image.frames.push_back(FrameOf(first, {0, 0, first.width, first.height}, animation.delayMs));
  for (size_t i = 1; i < animation.frames.size(); ++i) {
    const Canvas &before = animation.frames[i - 1];
    const Canvas &after = animation.frames[i];
    if (after.width != first.width || after.height != first.height) {
      return {};
    }
    image.frames.push_back(FrameOf(after, ChangedBox(before, after), animation.delayMs));
  }
  return apngwriter::Encode(image);
}

}  // namespace demo
