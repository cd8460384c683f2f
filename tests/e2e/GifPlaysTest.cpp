// A GIF plays in the real host: the host program loads the plugin, whose source shows a GIF
// of three colours with delays of 10, 20 and 30 hundredths, and writes every frame; the
// frames it wrote show each colour for its delay, in frames of the host's frame time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/HostRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GifWriter.h"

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

struct PlayCase {
  const char *name;
  const char *playGif;  // the setting's value in the scene; nullptr for none
  // Frame by frame, from the first frame written: the load's frame shows red, and each
  // Tick after it adds 0.05 s.
  const char *shown;
};

void PrintTo(const PlayCase &c, std::ostream *out) {
  *out << c.name;
}

// The host writes every frame of a scene whose one item shows play.gif at four times its size.
class GifPlays : public HostRun, public ::testing::WithParamInterface<PlayCase> {
protected:
  // The scene start always launches the controller: it is ended with the test once it has
  // said which process it is.
  void TearDown() override {
    WaitForController("serving as process ");
    HostRun::TearDown();
  }

  // Red, green and blue frames of 8 by 8 pixels, shown 10, 20 and 30 hundredths, looping.
  void WriteGif() {
    gifwriter::Image image;
    image.width = 8;
    image.height = 8;
    image.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    image.loops = 0;
    const uint16_t delays[] = {10, 20, 30};
    for (uint8_t i = 0; i < 3; ++i) {
      gifwriter::Frame frame = gifwriter::SolidFrame(0, 0, 8, 8, i);
      frame.control = true;
      frame.delay = delays[i];
      image.frames.push_back(frame);
    }
    ASSERT_TRUE(gifwriter::WriteFile((folder_ / "play.gif").string(), gifwriter::Encode(image)));
  }

  // Frames are checked by frame time in an offline run: GIF frames decode on this thread.
  void WriteScene(const char *playGif) {
    Json data = {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAA}"},
                 {"path", (folder_ / "play.gif").string()},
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
  WriteGif();
  WriteScene(GetParam().playGif);
  RunHost();
  EXPECT_EQ(Shown(), GetParam().shown) << ReadFile(folder_ / "host.log");
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, GifPlays,
                         ::testing::Values(
                             // 2 frames red, 4 green, 6 blue, then again.
                             PlayCase{"Playing", nullptr, "RGGGGBBBBBBRRGGGGBBBBBBRRGGGGB"},
                             // "playGif" 0: the first frame only.
                             PlayCase{"FirstFrameOnly", "0", "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRR"}),
                         [](const ::testing::TestParamInfo<PlayCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
