// Writes the seed inputs of the APNG fuzz target (fuzz/corpus/apng_fuzz/, committed) into the
// folder given: animations of every dispose, blend and sample format, made by our own writer.
#include <cstdio>
#include <string>

#include "tests/support/ApngWriter.h"

namespace {

using apngwriter::Frame;
using apngwriter::Image;
using apngwriter::SolidFrame;

// Frames over a side x side canvas: the whole of it first, then regions with each dispose
// and blend.
Image Animation(uint32_t side, uint8_t depth, uint8_t colourType) {
  Image image;
  image.width = side;
  image.height = side;
  image.bitDepth = depth;
  image.colourType = colourType;
  const size_t rowBytes = apngwriter::RowBytes(image, side);
  Frame first;
  first.width = side;
  first.height = side;
  for (size_t i = 0; i < rowBytes * side; ++i)
    first.samples.push_back(uint8_t(i * 37));
  image.frames.push_back(first);
  for (uint8_t k = 0; k < 6; ++k) {
    Frame frame;
    frame.x = k % 3;
    frame.y = k / 3;
    frame.width = side - 3;
    frame.height = side - 2;
    frame.dispose = uint8_t(k % 3);
    frame.blend = uint8_t(k / 3);
    frame.delayNumerator = k;
    frame.delayDenominator = uint16_t(k % 2 ? 0 : 100);
    for (size_t i = 0; i < apngwriter::RowBytes(image, frame.width) * frame.height; ++i)
      frame.samples.push_back(uint8_t(i * 11 + k * 50));
    image.frames.push_back(frame);
  }
  return image;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: apng_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  auto write = [&](const char *name, const Image &image) {
    ok = apngwriter::WriteFile(folder + "/" + name, apngwriter::Encode(image)) && ok;
  };

  write("rgba8.png", Animation(8, 8, 6));
  write("rgba16.png", Animation(6, 16, 6));
  write("grey-alpha8.png", Animation(6, 8, 4));
  write("grey2.png", Animation(8, 2, 0));

  Image palette = Animation(8, 4, 3);
  palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  palette.transparency = {255, 128, 0};
  palette.plays = 2;
  write("palette.png", palette);

  Image hidden = Animation(6, 8, 6);
  hidden.defaultIsFrame = false;
  hidden.defaultSamples = SolidFrame(0, 0, 6, 6, 0x102030FF).samples;
  write("default-outside.png", hidden);

  Image one;
  one.width = 2;
  one.height = 2;
  one.frames.push_back(SolidFrame(0, 0, 2, 2, 0xFF0000FF));
  write("one-frame.png", one);
  one.still = true;
  write("still.png", one);
  return ok ? 0 : 1;
}
