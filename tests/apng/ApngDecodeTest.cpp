// The APNG decoder on files of our own writer: composing by dispose and blend, pixel
// formats, frame times and plays, restarts, and the size limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/apng/ApngFixtures.h"

namespace {

using apngwriter::Frame;
using apngwriter::Image;
using apngwriter::SolidFrame;

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kHalfBlue = 0x0000FF80;

// A 2 x 1 canvas: frame 0 red, frame 1 the given colour over the right pixel with the
// given operations, frame 2 green over the left pixel only, so that the right pixel of
// frame 2 shows frame 1's dispose.
Image ThreeFrames(uint32_t colour, uint8_t dispose, uint8_t blend) {
  Image image;
  image.width = 2;
  image.height = 1;
  image.frames.push_back(SolidFrame(0, 0, 2, 1, kRed));
  Frame second = SolidFrame(1, 0, 1, 1, colour);
  second.dispose = dispose;
  second.blend = blend;
  image.frames.push_back(second);
  image.frames.push_back(SolidFrame(0, 0, 1, 1, kGreen));
  return image;
}

class ApngDecodeTest : public ::testing::Test {
protected:
  AnimationOutcome Open(const Image &image) { return Open(apngwriter::Encode(image)); }
  AnimationOutcome Open(const std::vector<uint8_t> &bytes) {
    log = RecordingLog();
    return OpenApng(animation, folder, "fixture.png", bytes, log);
  }

  TempFolder folder{"apng-decode"};
  ApngAnimation animation;
  RecordingLog log;
};

struct ComposeCase {
  const char *name;
  uint32_t colour;
  uint8_t dispose;
  uint8_t blend;
  uint32_t shown;  // the right pixel of frame 1
  uint32_t after;  // the right pixel of frame 2
};

TEST_F(ApngDecodeTest, ComposesByDisposeAndBlend) {
  // Over red, half-transparent blue is (0*u + 255*v) / (u + v) with u = 128 * 255 and
  // v = 127 * 255, in integers: 127 red, 128 blue, opaque.
  const ComposeCase cases[] = {
      {"source, none", kHalfBlue, 0, 0, kHalfBlue, kHalfBlue},
      {"over, none", kHalfBlue, 0, 1, 0x7F0080FF, 0x7F0080FF},
      {"over, background", kHalfBlue, 1, 1, 0x7F0080FF, kClear},
      {"source, previous", kHalfBlue, 2, 0, kHalfBlue, kRed},
      {"over, previous", kHalfBlue, 2, 1, 0x7F0080FF, kRed},
      {"clear over keeps the canvas", 0x12345600, 0, 1, kRed, kRed},
      {"clear source replaces it", 0x12345600, 0, 0, 0x12345600, 0x12345600},
      {"opaque over replaces it", kGreen, 0, 1, kGreen, kGreen},
      // (200 * 10 + 255 * 245) / 255 is 252.8: the quotient is cut, not rounded.
      {"over rounds down", 0xC800000A, 0, 1, 0xFC0000FF, 0xFC0000FF},
  };
  for (const ComposeCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(ThreeFrames(c.colour, c.dispose, c.blend)), AnimationOutcome::kAnimated);
    ASSERT_EQ(animation.FrameCount(), 3u);
    ASSERT_TRUE(animation.DecodeFrame(0));
    EXPECT_EQ(PixelAt(animation, 0, 0), kRed);
    EXPECT_EQ(PixelAt(animation, 1, 0), kRed);
    ASSERT_TRUE(animation.DecodeFrame(1));
    EXPECT_EQ(PixelAt(animation, 0, 0), kRed);
    EXPECT_EQ(PixelAt(animation, 1, 0), c.shown);
    ASSERT_TRUE(animation.DecodeFrame(2));
    EXPECT_EQ(PixelAt(animation, 0, 0), kGreen);
    EXPECT_EQ(PixelAt(animation, 1, 0), c.after);
    EXPECT_TRUE(log.Silent());
  }
}

TEST_F(ApngDecodeTest, FrameZeroStartsOnAClearCanvas) {
  // Frame 0 disposed to the previous canvas goes back to transparent, and its blend over
  // nothing keeps its own clear pixels' colour.
  Image image;
  image.width = 2;
  image.height = 1;
  Frame first = SolidFrame(0, 0, 2, 1, kRed);
  first.samples[4 * 1 + 3] = 0;  // the right pixel red but clear
  first.dispose = 2;
  first.blend = 1;
  image.frames.push_back(first);
  Frame second = SolidFrame(0, 0, 1, 1, kGreen);
  second.blend = 1;
  image.frames.push_back(second);
  ASSERT_EQ(Open(image), AnimationOutcome::kAnimated);
  ASSERT_TRUE(animation.DecodeFrame(0));
  EXPECT_EQ(PixelAt(animation, 1, 0), 0xFF000000);
  ASSERT_TRUE(animation.DecodeFrame(1));
  EXPECT_EQ(PixelAt(animation, 0, 0), kGreen);
  EXPECT_EQ(PixelAt(animation, 1, 0), kClear);
}

TEST_F(ApngDecodeTest, DefaultImageOutsideTheAnimationIsNotAFrame) {
  Image image = ThreeFrames(kHalfBlue, 0, 0);
  image.defaultIsFrame = false;
  image.defaultSamples = SolidFrame(0, 0, 2, 1, 0x0000FFFF).samples;
  ASSERT_EQ(Open(image), AnimationOutcome::kAnimated);
  ASSERT_EQ(animation.FrameCount(), 3u);
  ASSERT_TRUE(animation.DecodeFrame(0));
  EXPECT_EQ(PixelAt(animation, 0, 0), kRed);
  ASSERT_TRUE(animation.DecodeFrame(1));
  EXPECT_EQ(PixelAt(animation, 1, 0), kHalfBlue);
}

TEST_F(ApngDecodeTest, AnyFrameOutOfOrderIsComposedFromFrameZero) {
  ASSERT_EQ(Open(ThreeFrames(kHalfBlue, 0, 1)), AnimationOutcome::kAnimated);
  ASSERT_TRUE(animation.DecodeFrame(2));
  EXPECT_EQ(animation.FrameInImage(), 2);
  EXPECT_EQ(PixelAt(animation, 0, 0), kGreen);
  EXPECT_EQ(PixelAt(animation, 1, 0), 0x7F0080FFu);
  ASSERT_TRUE(animation.DecodeFrame(0));
  EXPECT_EQ(PixelAt(animation, 1, 0), kRed);
  ASSERT_TRUE(animation.DecodeFrame(2));  // after frame 0, not after frame 1
  EXPECT_EQ(PixelAt(animation, 1, 0), 0x7F0080FFu);
  std::vector<unsigned> failed;
  EXPECT_TRUE(animation.DecodeEveryFrame(failed));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(animation.FrameInImage(), 0);
  EXPECT_FALSE(animation.DecodeFrame(3));
}

struct FormatCase {
  const char *name;
  uint8_t depth;
  uint8_t colourType;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> transparency;
  std::vector<uint8_t> frame0;  // samples of a 2 x 1 frame
  std::vector<uint8_t> frame1;  // samples of a 1 x 1 frame over the right pixel, blended over
  uint32_t left0, right0, right1;
};

TEST_F(ApngDecodeTest, ReadsEveryPixelFormat) {
  const FormatCase cases[] = {
      // 16-bit samples keep their high byte.
      {"RGBA 16",
       16,
       6,
       {},
       {},
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF},
       {0, 0, 0, 0, 0xFF, 0xFF, 0x80, 0x00},
       0x12569AFF,
       0xFF0000FF,
       0x7F0080FF},
      {"palette with tRNS",
       8,
       3,
       {255, 0, 0, 0, 0, 255, 9, 9, 9},
       {255, 128, 0},
       {0, 2},
       {1},
       0xFF0000FF,
       0x09090900,
       0x0000FF80},
      {"grey 16 with tRNS",
       16,
       0,
       {},
       {0x40, 0x01},
       {0x40, 0x01, 0x40, 0x02},
       {0xFF, 0xFF},
       0x40404000,
       0x404040FF,
       0xFFFFFFFF},
      {"grey and alpha",
       8,
       4,
       {},
       {},
       {0x80, 0xFF, 0x20, 0x00},
       {0xFF, 0x80},
       0x808080FF,
       0x20202000,
       0xFFFFFF80},
      {"RGB 8", 8, 2, {}, {}, {1, 2, 3, 4, 5, 6}, {7, 8, 9}, 0x010203FF, 0x040506FF, 0x070809FF},
      {"palette of 2 bits",
       2,
       3,
       {10, 10, 10, 20, 20, 20, 30, 30, 30},
       {},
       {0x24},
       {0x40},
       0x0A0A0AFF,
       0x1E1E1EFF,
       0x141414FF},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    image.width = 2;
    image.height = 1;
    image.bitDepth = c.depth;
    image.colourType = c.colourType;
    image.palette = c.palette;
    image.transparency = c.transparency;
    Frame first;
    first.width = 2;
    first.samples = c.frame0;
    Frame second;
    second.x = 1;
    second.samples = c.frame1;
    second.blend = 1;
    image.frames = {first, second};
    ASSERT_EQ(Open(image), AnimationOutcome::kAnimated);
    ASSERT_TRUE(animation.DecodeFrame(0));
    EXPECT_EQ(PixelAt(animation, 0, 0), c.left0);
    EXPECT_EQ(PixelAt(animation, 1, 0), c.right0);
    ASSERT_TRUE(animation.DecodeFrame(1));
    EXPECT_EQ(PixelAt(animation, 0, 0), c.left0);
    EXPECT_EQ(PixelAt(animation, 1, 0), c.right1);
  }
}

struct DelayCase {
  uint16_t numerator;
  uint16_t denominator;
  uint64_t shownMs;
};

TEST_F(ApngDecodeTest, FrameTimesAreTheDelaysInWholeMillisecondsWithTheShortDelayRule) {
  const DelayCase cases[] = {
      {1, 10, 100},         {0, 0, 100},     {1, 100, 100},  {2, 0, 20}, {11, 1000, 11},
      {1, 3, 333},          {2, 1, 2000},    {1, 99, 100},  // 10.1 ms is 10 ms in whole milliseconds
      {65535, 1, 65535000}, {3, 65535, 100}, {10, 999, 100},
  };
  Image image;
  image.width = 1;
  image.height = 1;
  for (const DelayCase &c : cases) {
    Frame frame = SolidFrame(0, 0, 1, 1, kRed);
    frame.delayNumerator = c.numerator;
    frame.delayDenominator = c.denominator;
    image.frames.push_back(frame);
  }
  ASSERT_EQ(Open(image), AnimationOutcome::kAnimated);
  const std::vector<uint64_t> times = animation.FrameTimes();
  ASSERT_EQ(times.size(), std::size(cases));
  for (size_t i = 0; i < times.size(); ++i)
    EXPECT_EQ(times[i], cases[i].shownMs * 1000000) << cases[i].numerator << "/" << cases[i].denominator;
}

TEST_F(ApngDecodeTest, PlaysAreNumPlays) {
  for (uint32_t plays : {0u, 1u, 2u, 7u, 0x7FFFFFFFu}) {
    Image image = ThreeFrames(kGreen, 0, 0);
    image.plays = plays;
    ASSERT_EQ(Open(image), AnimationOutcome::kAnimated);
    EXPECT_EQ(animation.Plays(), plays);
  }
}

TEST_F(ApngDecodeTest, OneFrameAndNoAnimationAreStillPictures) {
  Image one;
  one.width = 2;
  one.height = 1;
  one.frames.push_back(SolidFrame(0, 0, 2, 1, kGreen));
  Image still = one;
  still.still = true;
  for (const Image &image : {one, still}) {
    ASSERT_EQ(Open(image), AnimationOutcome::kSingleFrame);
    EXPECT_EQ(animation.FrameCount(), 1u);
    ASSERT_TRUE(animation.DecodeFrame(0));
    EXPECT_EQ(PixelAt(animation, 1, 0), kGreen);
    EXPECT_TRUE(log.Silent());
  }
  // A single frame that is not the default image is what shows.
  Image hidden = one;
  hidden.defaultIsFrame = false;
  hidden.defaultSamples = SolidFrame(0, 0, 2, 1, kRed).samples;
  ASSERT_EQ(Open(hidden), AnimationOutcome::kSingleFrame);
  ASSERT_TRUE(animation.DecodeFrame(0));
  EXPECT_EQ(PixelAt(animation, 0, 0), kGreen);
}

TEST_F(ApngDecodeTest, TellsAnimatedPngsByAnAnimationControlBeforeTheImageData) {
  Image image = ThreeFrames(kGreen, 0, 0);
  const std::vector<uint8_t> animated = apngwriter::Encode(image);
  EXPECT_TRUE(IsAnimatedPng(animated.data(), animated.size()));
  // Cut inside acTL: still an animation, a damaged one.
  EXPECT_TRUE(IsAnimatedPng(animated.data(), 8 + 25 + 10));
  EXPECT_FALSE(IsAnimatedPng(animated.data(), 8 + 25 + 6));
  image.still = true;
  const std::vector<uint8_t> still = apngwriter::Encode(image);
  EXPECT_FALSE(IsAnimatedPng(still.data(), still.size()));
  // acTL after IDAT is not read.
  std::vector<apngwriter::Chunk> chunks = apngwriter::Chunks(image);
  chunks.insert(chunks.end() - 1, {"acTL", {0, 0, 0, 1, 0, 0, 0, 0}});
  const std::vector<uint8_t> late = apngwriter::Serialise(chunks);
  EXPECT_FALSE(IsAnimatedPng(late.data(), late.size()));
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_FALSE(IsAnimatedPng(gif, sizeof gif));
  EXPECT_FALSE(IsAnimatedPng(nullptr, 0));
}

// An animation of count frames on a canvas of width x height, its first frame the whole
// canvas and the others one pixel. Open inflates no frame's data, so the frames are written
// one pixel large and the canvas and first frame's size put in after.
std::vector<uint8_t> LargeAnimation(uint32_t width, uint32_t height, uint32_t count) {
  Image image;
  for (uint32_t i = 0; i < count; ++i)
    image.frames.push_back(SolidFrame(0, 0, 1, 1, kGreen));
  std::vector<apngwriter::Chunk> chunks = apngwriter::Chunks(image);
  apngwriter::Put32(chunks[0].data, 0, width);
  apngwriter::Put32(chunks[0].data, 4, height);
  EXPECT_EQ(chunks[2].type, "fcTL");
  apngwriter::Put32(chunks[2].data, 4, width);
  apngwriter::Put32(chunks[2].data, 8, height);
  return apngwriter::Serialise(chunks);
}

struct LimitCase {
  uint32_t width, height, frames;
  AnimationOutcome outcome;
  const wchar_t *line;  // the start of the one line told; nullptr for none
};

TEST_F(ApngDecodeTest, RefusesCanvasesAndFrameCountsBeyondTheLimits) {
  const LimitCase cases[] = {
      {4096, 16, 2, AnimationOutcome::kAnimated, nullptr},
      {4097, 16, 2, AnimationOutcome::kFailed,
       L"ZorbanuBitmapImage: Warning, bad texture dimensions 4097 x 16 in "},
      {16, 4097, 2, AnimationOutcome::kFailed,
       L"ZorbanuBitmapImage: Warning, bad texture dimensions 16 x 4097 in "},
      // 4096 x 4096 x 4 bytes is 2^26: 63 frames fit in 32 bits, 64 do not.
      {4096, 4096, 63, AnimationOutcome::kAnimated, nullptr},
      {4096, 4096, 64, AnimationOutcome::kFailed, L"ZorbanuBitmapImage: Warning, png "},
  };
  for (const LimitCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                 std::to_string(c.frames));
    EXPECT_EQ(Open(LargeAnimation(c.width, c.height, c.frames)), c.outcome);
    EXPECT_TRUE(log.warnings.empty());
    if (!c.line) {
      EXPECT_TRUE(log.lines.empty());
      continue;
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind(c.line, 0), 0u) << std::string(log.lines[0].begin(), log.lines[0].end());
    EXPECT_NE(log.lines[0].find(folder.WideFile("fixture.png")), std::wstring::npos);
    EXPECT_EQ(animation.FrameCount(), 0u);
  }
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find(L"overflowed maximum pointer size and was not loaded (4294967296 > 0)"),
            std::wstring::npos);
}

}  // namespace
