// The test GIF writer's LZW compression: libnsgif, and stb_image as a second decoder, read
// every frame back to the indices it was given, and the data is smaller than one code a pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

// The test's own copy of the image reader, whose GIF decoder is independent of libnsgif.
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#include "tests/support/GifWriter.h"
#include "tests/support/NsgifHeap.h"

namespace {

using Pixels = std::vector<uint8_t>;  // RGBA, rows top to bottom

// Every frame as libnsgif decodes it, in order; empty when a step fails.
std::vector<Pixels> NsgifFrames(std::vector<uint8_t> bytes) {
  gif_animation gif;
  gif_result result = nsgifheap::Initialise(&gif, bytes.data(), bytes.size()) ? GIF_OK : GIF_DATA_ERROR;
  std::vector<Pixels> frames;
  for (unsigned i = 0; result == GIF_OK && i < gif.frame_count; ++i) {
    result = gif_decode_frame(&gif, i);
    const uint8_t *image = static_cast<const uint8_t *>(gif.frame_image);
    frames.emplace_back(image, image + size_t(gif.width) * gif.height * 4);
  }
  gif_finalise(&gif);
  return result == GIF_OK ? frames : std::vector<Pixels>{};
}

// Every frame as stb_image decodes it; empty when it fails.
std::vector<Pixels> StbFrames(const std::vector<uint8_t> &bytes) {
  int *delays = nullptr;
  int width = 0, height = 0, count = 0, channels = 0;
  stbi_uc *pixels = stbi_load_gif_from_memory(bytes.data(), int(bytes.size()), &delays, &width, &height,
                                              &count, &channels, 4);
  std::vector<Pixels> frames;
  const size_t frameBytes = size_t(width) * height * 4;
  for (int i = 0; pixels && i < count; ++i)
    frames.emplace_back(pixels + i * frameBytes, pixels + (i + 1) * frameBytes);
  stbi_image_free(pixels);
  STBI_FREE(delays);
  return frames;
}

// A small deterministic noise source.
uint32_t Noise(uint32_t seed) {
  seed ^= seed << 13;
  seed ^= seed >> 17;
  seed ^= seed << 5;
  return seed;
}

struct WriterCase {
  const char *name;
  uint16_t width, height;
  unsigned colours;
  uint8_t (*index)(unsigned x, unsigned y, unsigned frame);
  bool compresses;  // to less than a quarter of one code a pixel
};

void PrintTo(const WriterCase &c, std::ostream *out) {
  *out << c.name;
}

class GifWriterTest : public ::testing::TestWithParam<WriterCase> {};

gifwriter::Image ImageOf(const WriterCase &c, bool compressed) {
  gifwriter::Image image;
  image.width = c.width;
  image.height = c.height;
  image.palette.clear();
  for (unsigned i = 0; i < c.colours; ++i)
    image.palette.push_back((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i));
  for (unsigned f = 0; f < 3; ++f) {
    gifwriter::Frame frame = gifwriter::SolidFrame(0, 0, c.width, c.height, 0);
    for (size_t p = 0; p < frame.indices.size(); ++p)
      frame.indices[p] = c.index(unsigned(p % c.width), unsigned(p / c.width), f);
    image.frames.push_back(frame);
  }
  image.compressed = compressed;
  return image;
}

// The frames as the writer was given them, in the decoders' RGBA.
std::vector<Pixels> Expected(const gifwriter::Image &image) {
  std::vector<Pixels> frames;
  for (const gifwriter::Frame &frame : image.frames) {
    Pixels pixels;
    for (uint8_t index : frame.indices) {
      const uint32_t colour = image.palette[index];
      pixels.insert(pixels.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0xFF});
    }
    frames.push_back(pixels);
  }
  return frames;
}

TEST_P(GifWriterTest, CompressedFramesDecodeToTheirIndices) {
  const gifwriter::Image image = ImageOf(GetParam(), true);
  const std::vector<uint8_t> bytes = gifwriter::Encode(image);
  const std::vector<Pixels> expected = Expected(image);
  EXPECT_TRUE(NsgifFrames(bytes) == expected) << "libnsgif";
  EXPECT_TRUE(StbFrames(bytes) == expected) << "stb_image: " << stbi_failure_reason();
  const size_t uncompressed = gifwriter::Encode(ImageOf(GetParam(), false)).size();
  if (GetParam().compresses) {
    EXPECT_LT(bytes.size(), uncompressed / 4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lzw, GifWriterTest,
    ::testing::Values(
        WriterCase{"OnePixel", 1, 1, 2, [](unsigned, unsigned, unsigned f) { return uint8_t(f % 2); }, false},
        // The narrowest codes: a table of 2 colours has literals of 2 bits.
        WriterCase{"TwoColourChecks", 61, 37, 2,
                   [](unsigned x, unsigned y, unsigned f) { return uint8_t((x / 3 + y / 2 + f) % 2); }, true},
        // Strings grow long and the codes widen without the dictionary filling.
        WriterCase{"OneColour", 256, 256, 4, [](unsigned, unsigned, unsigned f) { return uint8_t(f % 4); },
                   true},
        // Few repeats: the dictionary fills again and again, and is cleared at 4096 codes.
        WriterCase{
            "Noise", 256, 256, 256,
            [](unsigned x, unsigned y, unsigned f) { return uint8_t(Noise(y << 16 | x << 2 | f | 1) >> 8); },
            false},
        WriterCase{"GradientWithNoise", 200, 150, 64,
                   [](unsigned x, unsigned y, unsigned f) {
                     return uint8_t(Noise(y * 200 + x + f) % 8 == 0 ? Noise(x + y + f + 1) % 64
                                                                    : (x + y + f) / 8 % 64);
                   },
                   false}),
    [](const ::testing::TestParamInfo<WriterCase> &info) { return info.param.name; });

}  // namespace
