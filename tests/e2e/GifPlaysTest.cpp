// An animation plays in the real host: the host program loads the plugin, whose source shows
// a GIF, a WebP or an animated PNG of three colours with delays of 10, 20 and 30 hundredths,
// and writes every frame; the frames it wrote show each colour for its delay, in frames of
// the host's frame time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/HostRun.h"
#include "tests/support/ApngWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GifWriter.h"
#include "tests/webp/WebpFiles.h"

namespace {

using namespace e2e;

// 20 frames a second: each Tick is 0.05 s, so a delay of 10 hundredths is two frames.
constexpr int kFps = 20;
constexpr int kFrames = 30;
constexpr int kHostLimitMs = 30000;

// The colour at (x, y) of a frame file as a letter: R, G, B, K for black, or ! when the
// file cannot be read.
char ColourAt(const fs::path &file, int x, int y) {
  Frame frame;
  if (!LoadFrame(file, &frame))
    return '!';
  switch (frame.At(x, y)) {
    case Colour::kRed:
      return 'R';
    case Colour::kGreen:
      return 'G';
    case Colour::kBlue:
      return 'B';
    case Colour::kBlack:
      return 'K';
  }
  return '?';
}

// The three frames' colours and delays in hundredths, in every format.
constexpr uint32_t kColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr uint16_t kDelays[3] = {10, 20, 30};

struct PlayCase {
  const char *name;
  const char *file;     // play.gif, play.webp or play.png
  const char *playGif;  // the setting's value in the scene; nullptr for none
  // Frame by frame, from the first frame written: the load's frame shows red, and each
  // Tick after it adds 0.05 s.
  const char *shown;
};

void PrintTo(const PlayCase &c, std::ostream *out) {
  *out << c.name;
}

// The host writes every frame of a scene whose one item shows the animation at four times its size.
class GifPlays : public HostRun, public ::testing::WithParamInterface<PlayCase> {
protected:
  // The scene start always launches the controller: it is ended with the test once it has
  // said which process it is.
  void TearDown() override {
    WaitForController("serving as process ");
    HostRun::TearDown();
  }

  // Red, green and blue frames of 8 by 8 pixels, shown 10, 20 and 30 hundredths, looping.
  void WriteAnimation(const std::string &file) {
    const fs::path path = folder_ / file;
    if (file == "play.gif")
      ASSERT_TRUE(gifwriter::WriteFile(path.string(), GifBytes()));
    else if (file == "play.webp")
      ASSERT_TRUE(webpfiles::WriteFile(path.string(), WebpBytes()));
    else
      ASSERT_TRUE(apngwriter::WriteFile(path.string(), ApngBytes()));
  }

  static std::vector<uint8_t> GifBytes() {
    gifwriter::Image image;
    image.width = 8;
    image.height = 8;
    image.palette = {kColours[0], kColours[1], kColours[2], 0xFFFFFF};
    image.loops = 0;
    for (uint8_t i = 0; i < 3; ++i) {
      gifwriter::Frame frame = gifwriter::SolidFrame(0, 0, 8, 8, i);
      frame.control = true;
      frame.delay = kDelays[i];
      image.frames.push_back(frame);
    }
    return gifwriter::Encode(image);
  }

  static std::vector<uint8_t> WebpBytes() {
    std::vector<webpfiles::Frame> frames;
    for (int i = 0; i < 3; ++i) {
      webpfiles::Picture picture{8, 8, {}};
      for (int pixel = 0; pixel < 64; ++pixel)
        picture.rgba.insert(picture.rgba.end(), {uint8_t(kColours[i] >> 16), uint8_t(kColours[i] >> 8),
                                                 uint8_t(kColours[i]), 0xFF});
      webpfiles::Frame frame;
      frame.still = webpfiles::EncodeStill(picture, true);
      frame.duration = kDelays[i] * 10;
      frames.push_back(frame);
    }
    return webpfiles::MuxAnimation(8, 8, frames, 0);
  }

  static std::vector<uint8_t> ApngBytes() {
    apngwriter::Image image;
    image.width = 8;
    image.height = 8;
    for (int i = 0; i < 3; ++i) {
      apngwriter::Frame frame = apngwriter::SolidFrame(0, 0, 8, 8, (kColours[i] << 8) | 0xFF);
      frame.delayNumerator = kDelays[i];
      frame.delayDenominator = 100;
      image.frames.push_back(frame);
    }
    return apngwriter::Encode(image);
  }

  // Frames are checked by frame time in an offline run: the frames decode on this thread.
  void WriteScene(const std::string &file, const char *playGif) {
    Json data = {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAA}"},
                 {"path", (folder_ / file).string()},
                 {"loadInBackground", 0}};
    if (playGif)
      data["playGif"] = std::atoi(playGif);
    Json scene = OneItemScene("{11111111-2222-3333-4444-555555555555}", 32, 32, data);
    scene["Item"]["orix"] = 8;
    scene["Item"]["oriy"] = 8;
    WriteFile(folder_ / "scene.json", scene.dump(2));
  }

  // Runs the host for kFrames frames, as fast as it can, writing every frame.
  void RunHost() {
    ChildProcess host;
    ASSERT_TRUE(
        host.Start(hostProgram_.u8string(),
                   {"--fps", std::to_string(kFps), "--frames", std::to_string(kFrames), "--scene",
                    "scene.json", "--canvas", "64x32", "--out", "frames", "--log", "host.log", "--quiet"},
                   {folder_.u8string(), (folder_ / "host.out").u8string()}));
    ASSERT_EQ(host.Wait(kHostLimitMs), 0) << ReadFile(folder_ / "host.out");
  }

  // The colour of the item's middle in each frame the host wrote, in order.
  std::string Shown() const {
    std::string shown;
    for (const fs::path &file : SortedFiles(folder_ / "frames"))
      shown += ColourAt(file, 16, 16);
    return shown;
  }
};

TEST_P(GifPlays, TheRenderedPixelsChangeWithTheFrameDelays) {
  WriteAnimation(GetParam().file);
  WriteScene(GetParam().file, GetParam().playGif);
  RunHost();
  const std::string log = ReadFile(folder_ / "host.log");
  EXPECT_EQ(Shown(), GetParam().shown) << log;
  // The error texture is red too: a picture that did not load says so in the log.
  EXPECT_FALSE(Contains(log, "Warning") || Contains(log, "could not")) << log;
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, GifPlays,
    ::testing::Values(
        // 2 frames red, 4 green, 6 blue, then again.
        PlayCase{"Playing", "play.gif", nullptr, "RGGGGBBBBBBRRGGGGBBBBBBRRGGGGB"},
        PlayCase{"WebpPlaying", "play.webp", nullptr, "RGGGGBBBBBBRRGGGGBBBBBBRRGGGGB"},
        PlayCase{"ApngPlaying", "play.png", nullptr, "RGGGGBBBBBBRRGGGGBBBBBBRRGGGGB"},
        // "playGif" 0: the first frame only, in every format.
        PlayCase{"FirstFrameOnly", "play.gif", "0", "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRR"},
        PlayCase{"WebpFirstFrameOnly", "play.webp", "0", "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRR"},
        PlayCase{"ApngFirstFrameOnly", "play.png", "0", "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRR"}),
    [](const ::testing::TestParamInfo<PlayCase> &info) { return std::string(info.param.name); });

}  // namespace
