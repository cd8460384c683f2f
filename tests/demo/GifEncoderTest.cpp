// The demo's GIF encoder: what it writes decodes, frame by frame, to what it was given.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The test's own copy of the image reader, whose GIF decoder is independent of ours.
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#include "tools/demo-assets/GifEncoder.h"

namespace {

// Frames whose indices change from pixel to pixel, so that no run hides a code-width fault.
demo::GifAnimation Pattern(int width, int height, int frames, int colours) {
  demo::GifAnimation animation;
  animation.width = width;
  animation.height = height;
  for (int i = 0; i < colours; ++i) {
    animation.palette.push_back(
        static_cast<uint32_t>((i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (255 - i)));
  }
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> indices;
    for (int p = 0; p < width * height; ++p) {
      indices.push_back(static_cast<uint8_t>((p * 7 + f * 13 + p / width) % colours));
    }
    animation.frames.push_back(indices);
  }
  return animation;
}

TEST(DemoGifEncoder, DecodesToTheFramesItWasGiven) {
  const struct {
    const char *name;
    int width, height, frames, colours;
  } cases[] = {
      {"one pixel", 1, 1, 2, 2},
      // Exactly one clear interval, then just past it.
      {"250 pixels", 25, 10, 2, 4},
      {"251 pixels", 251, 1, 2, 4},
      // Many clear intervals and sub-blocks, every palette entry used.
      {"demo size", 240, 240, 4, 256},
      {"odd sizes", 97, 33, 3, 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const demo::GifAnimation animation = Pattern(c.width, c.height, c.frames, c.colours);
    const std::vector<uint8_t> bytes = demo::EncodeGif(animation);
    ASSERT_FALSE(bytes.empty());
    int *delays = nullptr;
    int width = 0, height = 0, frames = 0, channels = 0;
    stbi_uc *pixels = stbi_load_gif_from_memory(bytes.data(), static_cast<int>(bytes.size()), &delays, &width,
                                                &height, &frames, &channels, 3);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    ASSERT_EQ(frames, c.frames);
    EXPECT_EQ(delays[0], animation.delay * 10);
    size_t wrong = 0;
    for (int f = 0; f < frames; ++f) {
      for (int p = 0; p < width * height; ++p) {
        const uint32_t rgb = animation.palette[animation.frames[f][p]];
        const stbi_uc *got = pixels + (static_cast<size_t>(f) * width * height + p) * 3;
        wrong += got[0] != (rgb >> 16 & 0xFF) || got[1] != (rgb >> 8 & 0xFF) || got[2] != (rgb & 0xFF);
      }
    }
    EXPECT_EQ(wrong, 0u);
    stbi_image_free(pixels);
    STBI_FREE(delays);
  }
}

TEST(DemoGifEncoder, WritesNothingForFramesThatDoNotFit) {
  demo::GifAnimation good = Pattern(4, 3, 2, 4);
  const struct {
    const char *name;
    void (*spoil)(demo::GifAnimation &);
  } cases[] = {
      {"no width", [](demo::GifAnimation &a) { a.width = 0; }},
      {"no frames", [](demo::GifAnimation &a) { a.frames.clear(); }},
      {"no palette", [](demo::GifAnimation &a) { a.palette.clear(); }},
      {"short frame", [](demo::GifAnimation &a) { a.frames[1].pop_back(); }},
      {"index beyond the palette", [](demo::GifAnimation &a) { a.frames[0][5] = 4; }},
      {"too many colours", [](demo::GifAnimation &a) { a.palette.resize(257); }},
  };
  ASSERT_FALSE(demo::EncodeGif(good).empty());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    demo::GifAnimation spoilt = good;
    c.spoil(spoilt);
    EXPECT_TRUE(demo::EncodeGif(spoilt).empty());
  }
}

}  // namespace
