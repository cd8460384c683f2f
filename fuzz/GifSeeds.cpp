// Writes the GIF seed inputs of the GIF fuzz target (fuzz/corpus/gif_fuzz/, committed) into
// the folder given: files of the shapes the loader's tests use, made by our own GIF writer.
#include <cstdio>
#include <string>

#include "tests/support/GifWriter.h"

namespace {

using gifwriter::Frame;
using gifwriter::Image;
using gifwriter::SolidFrame;

Image Square(uint16_t side) {
  Image image;
  image.width = side;
  image.height = side;
  image.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  return image;
}

Frame Pattern(uint16_t side) {
  Frame frame = SolidFrame(0, 0, side, side, 0);
  for (size_t i = 0; i < frame.indices.size(); ++i)
    frame.indices[i] = uint8_t((i / side + i % side) % 3);
  frame.control = true;
  frame.delay = 10;
  return frame;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gif_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  auto write = [&](const char *name, const Image &image) {
    ok = gifwriter::WriteFile(folder + "/" + name, gifwriter::Encode(image)) && ok;
  };

  Image one = Square(16);
  one.frames.push_back(Pattern(16));
  write("one-frame.gif", one);

  Image two = one;
  two.frames.push_back(SolidFrame(0, 0, 16, 16, 3));
  write("two-frames.gif", two);

  Image damaged = two;
  damaged.frames.push_back(SolidFrame(0, 0, 16, 16, 1));
  damaged.frames[2].damaged = true;
  write("damaged-third-frame.gif", damaged);

  // Frames over part of the screen, with transparency and each disposal method.
  Image parts = Square(12);
  parts.frames.push_back(SolidFrame(0, 0, 12, 12, 1));
  for (uint8_t disposal = 0; disposal < 4; ++disposal) {
    Frame frame = SolidFrame(uint16_t(disposal * 2), uint16_t(disposal), 5, 4, uint8_t(disposal % 4));
    frame.control = true;
    frame.disposal = disposal;
    frame.transparentIndex = 2;
    parts.frames.push_back(frame);
  }
  write("partial-frames.gif", parts);

  // A frame reaching past the logical screen.
  Image beyond = Square(4);
  beyond.frames.push_back(SolidFrame(0, 0, 4, 4, 0));
  beyond.frames.push_back(SolidFrame(2, 2, 6, 6, 3));
  write("frame-beyond-screen.gif", beyond);

  Image tiny = Square(1);
  tiny.frames.push_back(SolidFrame(0, 0, 1, 1, 0));
  tiny.frames.push_back(SolidFrame(0, 0, 1, 1, 1));
  write("tiny-two-frames.gif", tiny);
  return ok ? 0 : 1;
}
