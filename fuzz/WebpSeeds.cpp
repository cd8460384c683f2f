// Writes the seed inputs of the WebP fuzz target (fuzz/corpus/webp_fuzz/, committed) into
// the folder given: stills and animations of every kind the decoder reads, made by
// libwebp's encoder and muxer.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/webp/WebpFiles.h"

namespace {

using webpfiles::Alpha;
using webpfiles::EncodeStill;
using webpfiles::Frame;
using webpfiles::Pattern;

// Encodes a pattern and sets its offset on the canvas; the frame's other fields keep their
// defaults until the caller changes them.
Frame Placed(unsigned width, unsigned height, unsigned seed, Alpha alpha, bool lossless, unsigned x,
             unsigned y) {
  Frame frame;
  frame.still = EncodeStill(Pattern(width, height, seed, alpha), lossless);
  frame.x = x;
  frame.y = y;
  return frame;
}

}  // namespace

// Unlike the still seeds, these go straight into FOLDER, with no folder per target between.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: webp_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  auto write = [&](const char *name, const std::vector<uint8_t> &bytes) {
    // Empty bytes count as a failure and make no file. The test of ok comes last so that later
    // seeds are still written after a failure.
    ok = !bytes.empty() && webpfiles::WriteFile(folder + "/" + name, bytes) && ok;
  };

  write("still-lossless.webp", EncodeStill(Pattern(12, 10, 1, Alpha::kSoft), true));
  write("still-lossy.webp", EncodeStill(Pattern(12, 10, 2), false));
  write("still-lossy-alpha.webp", EncodeStill(Pattern(12, 10, 3, Alpha::kSoft), false));

  // Each frame must fit the 16x12 canvas: the third ends at 6 + 10 = 16 and 4 + 8 = 12, exactly
  // its corner. Offsets must be even, since WebP stores them halved.
  std::vector<Frame> frames = {
      Placed(16, 12, 0, Alpha::kOpaque, true, 0, 0), Placed(8, 6, 1, Alpha::kBinary, true, 2, 2),
      Placed(10, 8, 2, Alpha::kSoft, false, 6, 4), Placed(16, 12, 3, Alpha::kSoft, true, 0, 0)};
  // The second frame's 8x6 area is cleared before the third is drawn, and the third overwrites
  // what it covers, alpha included, instead of blending.
  frames[1].disposeToBackground = true;
  frames[2].blend = false;
  frames[3].duration = 0;
  write("animation-mixed.webp", webpfiles::MuxAnimation(16, 12, frames, 3));

  std::vector<Frame> lossy = {Placed(8, 8, 4, Alpha::kOpaque, false, 0, 0),
                              Placed(8, 8, 5, Alpha::kOpaque, false, 0, 0)};
  write("animation-lossy.webp", webpfiles::MuxAnimation(8, 8, lossy, 0));

  // One pixel is the smallest canvas WebP can express, so both frames can only sit at 0, 0.
  std::vector<Frame> tiny = {Placed(1, 1, 6, Alpha::kOpaque, true, 0, 0),
                             Placed(1, 1, 7, Alpha::kSoft, true, 0, 0)};
  write("animation-tiny.webp", webpfiles::MuxAnimation(1, 1, tiny, 1));
  return ok ? 0 : 1;
}
