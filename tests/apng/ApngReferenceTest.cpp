// The decoder's frames against apngdis's, pixel for pixel: animations assembled by apngasm
// (which picks each frame's region, dispose and blend and the file's colour type itself),
// and our writer's dispose, blend and sample format variants. Linux only: both tools are
// Debian's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/still/StillDecoder.h"
#include "tests/apng/ApngFixtures.h"
#include "tests/support/ChildProcess.h"

namespace {

using apngwriter::Frame;
using apngwriter::Image;

constexpr uint32_t kWidth = 40;
constexpr uint32_t kHeight = 30;

// A scene's RGBA pixel at x, y in frame k.
using Scene = uint32_t (*)(unsigned k, unsigned x, unsigned y);

// A disc with a soft edge moving over a clear canvas, and a half-clear bar.
uint32_t SoftDisc(unsigned k, unsigned x, unsigned y) {
  const double dx = double(x) - (8.0 + 5.0 * k), dy = double(y) - 15.0;
  const double distance = std::sqrt(dx * dx + dy * dy);
  const unsigned alpha = distance < 6 ? 255 : distance < 9 ? unsigned(255 * (9 - distance) / 3) : 0;
  if (alpha > 0)
    return uint32_t(200 + 7 * k) << 24 | uint32_t(40 + x) << 16 | uint32_t(90 + y) << 8 | alpha;
  if (y >= 24 && y < 28 && x < 10 + 4 * k)
    return 0x3060C080;
  return 0;
}

// An opaque gradient with a square moving across it.
uint32_t OpaqueSquare(unsigned k, unsigned x, unsigned y) {
  if (x >= 4 * k && x < 4 * k + 10 && y >= 5 && y < 15)
    return 0xFFFF00FF;
  return uint32_t(x * 6) << 24 | uint32_t(y * 8) << 16 | 0x4000FF;
}

// Three colours and a clear background: a palette with transparency.
uint32_t FewColours(unsigned k, unsigned x, unsigned y) {
  if ((x + k * 3) % 13 < 4)
    return 0xE0102080;
  if ((y + k) % 7 == 0)
    return 0x20E010FF;
  return x > 30 - 3 * k ? 0x1020E0FF : 0;
}

// A colour of a 16-colour table for the pixel at x, y, as noise.
uint32_t Noise(unsigned x, unsigned y) {
  const uint32_t hash = (x * 73856093u) ^ (y * 19349663u);
  return (hash % 16) * 0x0F0B0700u | 0xFF;
}

// A noisy sprite moving over a clear canvas: apngasm clears its last place (dispose to
// background) rather than draw it again.
uint32_t Sprite(unsigned k, unsigned x, unsigned y) {
  const unsigned left = 3 + 4 * k, top = 2 + 3 * k;
  return x >= left && x < left + 9 && y >= top && y < top + 9 ? Noise(x - left, y - top) : 0;
}

// Noise that stays, with two dots moving in opposite corners: apngasm blends a frame of
// mostly clear pixels over the one before.
uint32_t NoiseWithDots(unsigned k, unsigned x, unsigned y) {
  if ((x == k && y == k) || (x == kWidth - 1 - k && y == kHeight - 1 - k))
    return 0xFFFFFFFF;
  return Noise(x, y);
}

// Noise of every alpha: frames blended over each other round their quotients.
uint32_t Translucent(unsigned k, unsigned x, unsigned y) {
  return (Noise(x + k, y) & 0xFFFFFF00) | ((x * 37 + y * 11 + k * 29) & 0xFF);
}

// Grey levels only.
uint32_t Greys(unsigned k, unsigned x, unsigned y) {
  const uint32_t grey = (x * 5 + y * 3 + k * 17) & 0xFF;
  return grey << 24 | grey << 16 | grey << 8 | 0xFF;
}

Frame SceneFrame(Scene scene, unsigned k) {
  Frame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  for (unsigned y = 0; y < kHeight; ++y)
    for (unsigned x = 0; x < kWidth; ++x)
      for (int shift = 24; shift >= 0; shift -= 8)
        frame.samples.push_back(uint8_t(scene(k, x, y) >> shift));
  return frame;
}

// A frame's fcTL chunk as the file holds it: its delay and its operations.
struct FrameControl {
  uint16_t delayNumerator, delayDenominator;
  uint8_t dispose, blend;
};

uint32_t Read32(const uint8_t *bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The fcTL chunks of a PNG's bytes, in order: one per frame of the animation.
std::vector<FrameControl> FrameControlsOf(const std::vector<uint8_t> &png) {
  std::vector<FrameControl> controls;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = Read32(&png[at]);
    const uint8_t *body = &png[at + 8];
    if (std::memcmp(&png[at + 4], "fcTL", 4) == 0 && length >= 26 && at + 8 + 26 <= png.size())
      controls.push_back(
          {uint16_t(body[20] << 8 | body[21]), uint16_t(body[22] << 8 | body[23]), body[24], body[25]});
    at += size_t(length) + 12;
  }
  return controls;
}

class ApngReferenceTest : public ::testing::Test {
protected:
  // Runs a tool with arguments in the test's folder; true when it exited with 0.
  bool Run(const std::string &tool, const std::vector<std::string> &arguments) {
    ChildProcess child;
    ChildOptions options;
    options.folder = folder.Path().u8string();
    options.outputFile = folder.File(tool + ".log");
    return child.Start("/usr/bin/" + tool, arguments, options) && child.Wait(-1) == 0;
  }

  // Writes frames as <name>-1.png, <name>-2.png, ... with the delay of each in <name>-N.txt,
  // and assembles them with apngasm into name.png; options go after the files.
  void Assemble(const std::string &name, Scene scene, unsigned count,
                const std::vector<std::string> &options) {
    for (unsigned k = 0; k < count; ++k) {
      Image still;
      still.width = kWidth;
      still.height = kHeight;
      still.still = true;
      still.frames.push_back(SceneFrame(scene, k));
      const std::string stem = name.substr(0, name.size() - 4) + "-" + std::to_string(k + 1);
      ASSERT_TRUE(apngwriter::WriteFile(folder.File(stem + ".png"), apngwriter::Encode(still)));
      std::ofstream(folder.File(stem + ".txt")) << "delay=" << (k + 1) << "/" << (k % 2 ? 100 : 30) << "\n";
    }
    std::vector<std::string> arguments = {name, name.substr(0, name.size() - 4) + "-1.png"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_TRUE(Run("apngasm", arguments)) << "apngasm failed on " << name;
  }

  // Opens name and checks each of its frames against apngdis's, and the delays.
  void ExpectFramesOfApngdis(const std::string &name, unsigned count) {
    for (unsigned i = 0; i <= count; ++i)
      std::remove(folder.File("apngframe" + std::to_string(i) + ".png").c_str());
    ASSERT_TRUE(Run("apngdis", {name}));
    const std::vector<uint8_t> bytes = ReadAll(folder.File(name));
    RecordingLog log;
    ASSERT_EQ(OpenApng(animation, folder, name, bytes, log), AnimationOutcome::kAnimated);
    EXPECT_TRUE(log.Silent());
    ASSERT_EQ(animation.FrameCount(), count);
    const std::vector<FrameControl> controls = FrameControlsOf(bytes);
    ASSERT_EQ(controls.size(), count);
    for (unsigned i = 0; i < count; ++i) {
      SCOPED_TRACE(name + " frame " + std::to_string(i));
      // apngdis numbers the animation's frames from 1 (0 is a default image outside it).
      const std::string stem = folder.File("apngframe" + std::to_string(i + 1));
      DecodedImage reference;
      ASSERT_EQ(DecodeStillFile(
                    std::wstring(stem.begin(), stem.end()).append(L".png").c_str(), [] { return false; },
                    &reference),
                StillOutcome::kDecoded);
      ASSERT_TRUE(animation.DecodeFrame(i));
      ASSERT_EQ(reference.width, animation.Width());
      ASSERT_EQ(reference.height, animation.Height());
      const PixelBuffer shown(animation.FrameImage(),
                              animation.FrameImage() + size_t(animation.Width()) * animation.Height() * 4);
      EXPECT_TRUE(shown == reference.pixels) << FirstDifference(shown, reference.pixels);
      std::ifstream text(stem + ".txt");
      std::stringstream delay;
      delay << text.rdbuf();
      const FrameControl &frame = controls[i];
      EXPECT_EQ(delay.str(), "delay=" + std::to_string(frame.delayNumerator) + "/" +
                                 std::to_string(frame.delayDenominator) + "\n");
    }
  }

  static std::string FirstDifference(const PixelBuffer &shown, const PixelBuffer &reference) {
    for (size_t i = 0; i < shown.size() && i < reference.size(); ++i) {
      if (shown[i] != reference[i])
        return "byte " + std::to_string(i) + ": " + std::to_string(shown[i]) + " against " +
               std::to_string(reference[i]);
    }
    return "sizes " + std::to_string(shown.size()) + " and " + std::to_string(reference.size());
  }

  // The colour type apngasm chose for name.
  uint8_t ColourType(const std::string &name) {
    std::ifstream file(folder.File(name), std::ios::binary);
    char header[26] = {};
    file.read(header, sizeof header);
    return uint8_t(header[25]);
  }

  TempFolder folder{"apng-reference"};
  ApngAnimation animation;
};

struct AssembledCase {
  const char *name;
  Scene scene;
  unsigned frames;
  std::vector<std::string> options;
  uint8_t colourType;  // the one apngasm is expected to choose
  unsigned shownFrames;
  // An operation apngasm is expected to choose for some frame, beside none and source.
  ApngDispose dispose = ApngDispose::kNone;
  ApngBlend blend = ApngBlend::kSource;
};

// Whether the file's frames use dispose or blend, besides none and source.
bool Chose(const std::vector<FrameControl> &controls, ApngDispose dispose, ApngBlend blend) {
  for (const FrameControl &frame : controls) {
    if ((dispose != ApngDispose::kNone && frame.dispose == uint8_t(dispose)) ||
        (blend != ApngBlend::kSource && frame.blend == uint8_t(blend)))
      return true;
  }
  return dispose == ApngDispose::kNone && blend == ApngBlend::kSource;
}

TEST_F(ApngReferenceTest, AnimationsOfApngasmShowAsApngdisComposesThem) {
  const AssembledCase cases[] = {
      {"soft.png", SoftDisc, 6, {"-z0"}, 6, 6},
      {"opaque.png", OpaqueSquare, 6, {"-z0"}, 2, 6},
      {"palette.png", FewColours, 6, {"-z0"}, 3, 6},
      {"grey.png", Greys, 5, {"-z0"}, 0, 5},
      // The first file is a default image outside the animation.
      {"hidden-first.png", SoftDisc, 6, {"-z0", "-f"}, 6, 5},
      {"kept-colours.png", FewColours, 6, {"-z0", "-kc"}, 6, 6},
      {"sprite.png", Sprite, 6, {"-z0"}, 3, 6, ApngDispose::kBackground},
      {"sprite-rgba.png", Sprite, 6, {"-z0", "-kc"}, 6, 6, ApngDispose::kBackground},
      {"dots.png", NoiseWithDots, 6, {"-z0"}, 3, 6, ApngDispose::kNone, ApngBlend::kOver},
      {"dots-rgba.png", NoiseWithDots, 6, {"-z0", "-kc"}, 6, 6, ApngDispose::kNone, ApngBlend::kOver},
  };
  for (const AssembledCase &c : cases) {
    SCOPED_TRACE(c.name);
    Assemble(c.name, c.scene, c.frames, c.options);
    EXPECT_EQ(ColourType(c.name), c.colourType);
    ExpectFramesOfApngdis(c.name, c.shownFrames);
    EXPECT_TRUE(Chose(FrameControlsOf(ReadAll(folder.File(c.name))), c.dispose, c.blend));
  }
}

TEST_F(ApngReferenceTest, PlaysAreApngasmsLoops) {
  Assemble("loops.png", OpaqueSquare, 3, {"-z0", "-l3"});
  ExpectFramesOfApngdis("loops.png", 3);
  EXPECT_EQ(animation.Plays(), 3u);
  Assemble("forever.png", OpaqueSquare, 3, {"-z0"});
  ExpectFramesOfApngdis("forever.png", 3);
  EXPECT_EQ(animation.Plays(), 0u);
}

// Our writer's frames of scene over the whole canvas and then in regions, cycling through
// every dispose and blend, in the sample format given.
Image Variants(uint8_t depth, uint8_t colourType, Scene scene) {
  Image image;
  image.width = kWidth;
  image.height = kHeight;
  image.bitDepth = depth;
  image.colourType = colourType;
  const unsigned channels = colourType == 6 ? 4 : 2;
  for (unsigned k = 0; k < 7; ++k) {
    Frame frame;
    frame.x = k == 0 ? 0 : (k * 7) % 20;
    frame.y = k == 0 ? 0 : (k * 5) % 12;
    frame.width = k == 0 ? kWidth : 12 + k;
    frame.height = k == 0 ? kHeight : 10 + k;
    frame.dispose = uint8_t(k % 3);
    frame.blend = uint8_t((k / 3) % 2);
    frame.delayNumerator = uint16_t(k);
    frame.delayDenominator = uint16_t(k % 3 == 0 ? 0 : 1000);
    for (unsigned y = 0; y < frame.height; ++y) {
      for (unsigned x = 0; x < frame.width; ++x) {
        const uint32_t rgba = scene(k, frame.x + x, frame.y + y);
        const uint8_t red = uint8_t(rgba >> 24), alpha = uint8_t(rgba);
        const std::vector<uint8_t> pixel =
            channels == 4 ? std::vector<uint8_t>{red, uint8_t(rgba >> 16), uint8_t(rgba >> 8), alpha}
                          : std::vector<uint8_t>{red, alpha};
        for (uint8_t sample : pixel) {
          frame.samples.push_back(sample);
          if (depth == 16)
            frame.samples.push_back(uint8_t(sample * 3 + x));  // a low byte that must not count
        }
      }
    }
    image.frames.push_back(frame);
  }
  return image;
}

TEST_F(ApngReferenceTest, EveryDisposeAndBlendShowsAsApngdisComposesIt) {
  struct VariantCase {
    const char *name;
    Image image;
  };
  const VariantCase cases[] = {
      {"rgba8.png", Variants(8, 6, Translucent)},        {"rgba16.png", Variants(16, 6, Translucent)},
      {"grey-alpha16.png", Variants(16, 4, FewColours)}, {"grey-alpha8.png", Variants(8, 4, Translucent)},
      {"soft-rgba8.png", Variants(8, 6, SoftDisc)},
  };
  for (const VariantCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(apngwriter::WriteFile(folder.File(c.name), apngwriter::Encode(c.image)));
    ExpectFramesOfApngdis(c.name, unsigned(c.image.frames.size()));
  }
}

}  // namespace
