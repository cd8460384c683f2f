/*
 * Builds an animated GIF in palette indices and hands back the absolute path of its file. The
 * first request for a size fills one frame after another with plasma, dither and noise, stamps
 * each with its number, then encodes and writes them all. Later requests for that size find the
 * path in a static map. The palette, the plasma and the mark share one index layout: colours 0 to
 * 61 for the ramp, 62 and 63 for the mark.
 */
#include "bench/pairs/MarkedGif.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "bench/pairs/Fixtures.h"
#include "framemark/FrameMark.h"
#include "tests/support/GifWriter.h"

namespace bench {

namespace {

constexpr float kTwoPi = 6.2831853f;
// The plasma's ramp, then black and white for the mark.
constexpr unsigned kRampColours = 62;
constexpr uint8_t kBlack = 62;
constexpr uint8_t kWhite = 63;
constexpr uint16_t kDelay = 4;  // hundredths of a second

std::vector<uint32_t> Palette() {
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < kRampColours; ++i)
    palette.push_back((0x20 + i * 3) << 16 | (0xE0 - i * 3) << 8 | (0x60 + i * 2));
  // Pushed after the 62 ramp colours, so that they land at the indices kBlack and kWhite.
  palette.push_back(0x000000);
  palette.push_back(0xFFFFFF);
  return palette;
}

// Three sine waves along x, y and the diagonal, kept per column, row and diagonal; their
// sum is the plasma, from -3 to 3.
struct Plasma {
  std::vector<float> alongX, alongY, alongDiagonal;

  Plasma(int width, int height, float phase) {
    for (int x = 0; x < width; ++x)
      alongX.push_back(std::sin(kTwoPi * 1.3f * float(x) / float(width) + phase));
    for (int y = 0; y < height; ++y)
      alongY.push_back(std::sin(kTwoPi * 0.9f * float(y) / float(height) + 1.7f * phase));
    for (int d = 0; d < width + height; ++d)
      alongDiagonal.push_back(std::sin(kTwoPi * 0.6f * float(d) / float(width) - 2.3f * phase));
  }
  float At(int x, int y) const {
    return alongX[size_t(x)] + alongY[size_t(y)] + alongDiagonal[size_t(x + y)];
  }
};

gifwriter::Frame MarkedFrame(int width, int height, int number) {
  gifwriter::Frame out = gifwriter::SolidFrame(0, 0, uint16_t(width), uint16_t(height), 0);
  const Plasma plasma(width, height, 0.15f * float(number));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = size_t(y) * width + x;
      const uint32_t noise = Noise(uint32_t(at) ^ (uint32_t(number + 1) * 0x85EBCA6Bu));
      // Maps the sum from -3..3 onto 0..61, rounding to the nearest: a sum of 0 gives 30.5 + 0.5,
      // index 31.
      unsigned index = unsigned((plasma.At(x, y) + 3.0f) / 6.0f * float(kRampColours - 1) + 0.5f);
      if (noise % 4 == 0)
        index = std::min(index + 1, kRampColours - 1);
      // The remainder stays below 62, so noise never picks the mark's black or white.
      if (((noise >> 8) & 15) == 0)
        index = (noise >> 12) % kRampColours;
      out.indices[at] = uint8_t(index);
    }
  // The mark goes in last, over the finished plasma; drawn earlier, the loop above would overwrite
  // it.
  framemark::Draw(out.indices.data(), width, height, number, kBlack, kWhite);
  out.control = true;
  out.delay = kDelay;
  return out;
}

std::string WriteMarkedGif(int width, int height) {
  gifwriter::Image image;
  image.width = uint16_t(width);
  image.height = uint16_t(height);
  image.palette = Palette();
  for (int i = 0; i < kMarkedGifFrames; ++i)
    image.frames.push_back(MarkedFrame(width, height, i));
  image.loops = 0;
  image.compressed = true;
  const std::string file = PictureFolder() + "/marked-" + std::to_string(width) + "x" +
                           std::to_string(height) + "-" + std::to_string(kMarkedGifFrames) + ".gif";
  gifwriter::WriteFile(file, gifwriter::Encode(image));
  return std::filesystem::absolute(file).string();
}

}  // namespace

// The returned reference stays good as other sizes are added, because std::map does not move its
// elements.
const std::string &MarkedGifPath(int width, int height) {
  static std::map<std::pair<int, int>, std::string> paths;
  auto found = paths.find({width, height});
  if (found == paths.end())
    found = paths.emplace(std::make_pair(width, height), WriteMarkedGif(width, height)).first;
  return found->second;
}

}  // namespace bench
