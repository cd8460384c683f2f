// Frames as the decode worker takes them (TakeFrameImage into buffers that held older
// frames) against frames copied out after each decode, and interlaced animations against
// the same animations written without interlacing.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tests/apng/ApngFixtures.h"

namespace {

using apngwriter::Chunk;
using apngwriter::Frame;
using apngwriter::Image;

constexpr uint32_t kWidth = 11;
constexpr uint32_t kHeight = 9;

// A frame of a small generator's noise, enough samples for 8 bytes a pixel, so that a pixel
// left from any other frame shows; opaque sets every fourth byte (an RGBA 8 image's alpha).
Frame NoiseFrame(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t seed, uint8_t dispose = 0,
                 uint8_t blend = 0, bool opaque = true) {
  Frame frame;
  frame.x = x;
  frame.y = y;
  frame.width = width;
  frame.height = height;
  frame.dispose = dispose;
  frame.blend = blend;
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size_t(width) * height * 8; ++i) {
    state = state * 1103515245u + 12345u;
    frame.samples.push_back(opaque && i % 4 == 3 ? 0xFF : uint8_t(state >> 16));
  }
  return frame;
}

Frame Whole(uint32_t seed, uint8_t dispose = 0, uint8_t blend = 0, bool opaque = true) {
  return NoiseFrame(0, 0, kWidth, kHeight, seed, dispose, blend, opaque);
}

Image Animation(std::vector<Frame> frames) {
  Image image;
  image.width = kWidth;
  image.height = kHeight;
  image.frames = std::move(frames);
  return image;
}

// The file of image, the data of frame damaged (a zlib stream that cannot be inflated),
// unless damaged is negative.
std::vector<uint8_t> FileOf(const Image &image, int damaged = -1) {
  std::vector<Chunk> chunks = apngwriter::Chunks(image);
  int frame = -1;
  for (Chunk &chunk : chunks) {
    if (chunk.type == "fcTL")
      ++frame;
    if (chunk.type == "fdAT" && frame == damaged)
      chunk.data = {chunk.data[0], chunk.data[1], chunk.data[2], chunk.data[3], 0x78, 0x9C, 0xFF, 0xFF, 0xFF};
  }
  return apngwriter::Serialise(chunks);
}

// Every frame of two plays of an animation and whether each decoded.
struct Played {
  std::vector<PixelBuffer> frames;
  std::vector<bool> decoded;
  int moved = 0;  // frames taken without a copy
};

class ApngTakeFrameTest : public ::testing::Test {
protected:
  // Decodes the frames in order as a playing animation's jobs do, each then copied out.
  Played Copied(const std::vector<uint8_t> &bytes) {
    Played played;
    ApngAnimation animation;
    if (Open(animation, bytes) != AnimationOutcome::kAnimated)
      return played;
    for (unsigned i = 0; i < 2 * animation.FrameCount(); ++i) {
      played.decoded.push_back(animation.DecodeFrame(i % animation.FrameCount()));
      played.frames.emplace_back();
      animation.CopyFrameImage(played.frames.back());
    }
    return played;
  }

  // The same, each frame taken into the buffer of the frame two before it, as the player
  // hands its buffers back, that buffer first spoilt so that a picture left in it shows.
  Played Taken(const std::vector<uint8_t> &bytes) {
    Played played;
    ApngAnimation animation;
    if (Open(animation, bytes) != AnimationOutcome::kAnimated)
      return played;
    std::deque<PixelBuffer> buffers(2);
    for (unsigned i = 0; i < 2 * animation.FrameCount(); ++i) {
      PixelBuffer buffer = std::move(buffers.front());
      buffers.pop_front();
      std::fill(buffer.begin(), buffer.end(), uint8_t(0xA5));
      played.decoded.push_back(animation.DecodeFrame(i % animation.FrameCount()));
      const uint8_t *image = animation.FrameImage();
      animation.TakeFrameImage(buffer);
      played.moved += buffer.data() == image ? 1 : 0;
      played.frames.push_back(buffer);
      buffers.push_back(std::move(buffer));
    }
    return played;
  }

  AnimationOutcome Open(ApngAnimation &animation, const std::vector<uint8_t> &bytes) {
    RecordingLog log;
    const AnimationOutcome outcome = OpenApng(animation, folder, "fixture.png", bytes, log);
    EXPECT_TRUE(log.Silent());
    return outcome;
  }

  TempFolder folder{"apng-take"};
};

struct TakeCase {
  const char *name;
  std::vector<Frame> frames;
  int damaged;  // the frame whose data cannot be decoded, or -1
  int moved;    // of the 2 x frames taken
};

TEST_F(ApngTakeFrameTest, TakenFramesAreTheFramesCopiedOut) {
  const TakeCase cases[] = {
      {"every frame replaces the canvas", {Whole(1), Whole(2), Whole(3)}, -1, 6},
      {"one disposed to the background before one that replaces it",
       {Whole(1), Whole(2, 1), Whole(3, 0, 0, false)},
       -1,
       6},
      // The canvas is kept for the frame after a frame disposed to the previous canvas.
      {"one that replaces it disposed to the previous canvas",
       {Whole(1), Whole(2), Whole(3, 2), Whole(4)},
       -1,
       6},
      {"frames over the canvas and over part of it",
       {Whole(1), NoiseFrame(3, 2, 5, 4, 2), Whole(3, 0, 1, false), Whole(4),
        NoiseFrame(0, 8, 11, 1, 5, 1, 1, false)},
       -1,
       4},
      // Its canvas is composed again from frame 0: frame 1 disposed to the background.
      {"one that cannot be decoded after its canvas was taken",
       {Whole(1), Whole(2, 1), Whole(3), NoiseFrame(1, 1, 2, 2, 4, 0, 1, false)},
       2,
       6},
      {"the frame before one that cannot be decoded drew part of the canvas",
       {Whole(1), NoiseFrame(3, 2, 5, 4, 2, 2), Whole(3), Whole(4)},
       2,
       6},
  };
  for (const TakeCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = FileOf(Animation(c.frames), c.damaged);
    const Played copied = Copied(bytes);
    const Played taken = Taken(bytes);
    ASSERT_EQ(copied.frames.size(), 2 * c.frames.size());
    EXPECT_EQ(taken.decoded, copied.decoded);
    for (size_t i = 0; i < copied.frames.size(); ++i) {
      EXPECT_EQ(copied.decoded[i], int(i % c.frames.size()) != c.damaged) << "frame " << i;
      EXPECT_TRUE(taken.frames[i] == copied.frames[i]) << "frame " << i;
    }
    EXPECT_EQ(taken.moved, c.moved);
  }
}

struct InterlaceCase {
  const char *name;
  uint8_t depth;
  uint8_t colourType;
};

TEST_F(ApngTakeFrameTest, InterlacedFramesAreTheFramesWrittenWithoutInterlacing) {
  const InterlaceCase cases[] = {
      {"RGBA 8", 8, 6}, {"RGBA 16", 16, 6}, {"RGB 8", 8, 2}, {"grey and alpha", 8, 4}};
  // Frames smaller than a pass's step, one that leaves passes empty, one over the canvas.
  const std::vector<Frame> frames = {Whole(1, 0, 0, false), NoiseFrame(2, 1, 1, 1, 2),
                                     NoiseFrame(4, 3, 7, 2, 3, 0, 1), NoiseFrame(0, 0, 3, 9, 4, 1), Whole(5)};
  for (const InterlaceCase &c : cases) {
    SCOPED_TRACE(c.name);
    Image image = Animation(frames);
    image.bitDepth = c.depth;
    image.colourType = c.colourType;
    const std::vector<uint8_t> plain = FileOf(image);
    image.interlaced = true;
    const std::vector<uint8_t> interlaced = FileOf(image);
    ASSERT_NE(plain, interlaced);
    const Played expected = Copied(plain);
    ASSERT_EQ(expected.frames.size(), 2 * frames.size());
    for (const Played &played : {Copied(interlaced), Taken(interlaced)}) {
      EXPECT_EQ(played.decoded, std::vector<bool>(2 * frames.size(), true));
      EXPECT_TRUE(played.frames == expected.frames);
    }
  }
}

}  // namespace
