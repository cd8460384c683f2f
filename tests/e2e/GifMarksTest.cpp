// The host reads back frame marks: a GIF whose frames carry numbers plays in the real host,
// drawn at its own size and at the small size the benchmarks draw it, and the host's frame
// mark file (--marks) names the frame each item showed, frame by frame.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framemark/FrameMark.h"
#include "tests/e2e/HostRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GifWriter.h"

namespace {

using namespace e2e;

// 20 frames a second: a delay of 10 hundredths shows for two frames.
constexpr int kFps = 20;
constexpr int kFrames = 12;
constexpr int kHostLimitMs = 30000;
constexpr int kWidth = 160;
constexpr int kHeight = 90;
// The numbers the GIF's frames carry: no bit set, single bits, every bit.
const int kNumbers[] = {0, 1, 128, 85, 255};

class GifMarks : public HostRun {
protected:
  void TearDown() override {
    WaitForController("serving as process ");
    HostRun::TearDown();
  }

  // A frame per number on a grey ramp, each shown 10 hundredths, looping.
  void WriteGif() {
    gifwriter::Image image;
    image.width = kWidth;
    image.height = kHeight;
    image.palette = {0x000000, 0xFFFFFF, 0x606060, 0x808080, 0xA0A0A0};
    image.loops = 0;
    image.compressed = true;
    for (int number : kNumbers) {
      gifwriter::Frame frame = gifwriter::SolidFrame(0, 0, kWidth, kHeight, 0);
      for (size_t i = 0; i < frame.indices.size(); ++i)
        frame.indices[i] = uint8_t(2 + (i + number) % 3);
      framemark::Draw(frame.indices.data(), kWidth, kHeight, number, 0, 1);
      frame.control = true;
      frame.delay = 10;
      image.frames.push_back(frame);
    }
    ASSERT_TRUE(gifwriter::WriteFile((folder_ / "marked.gif").string(), gifwriter::Encode(image)));
  }

  // Items, in name order as the scene's JSON object keeps them: the GIF at its own size, at
  // 96x54 beside it, and a picture without a mark below. GIF frames decode on the host's
  // thread, so the frames shown follow frame time.
  void WriteScene() {
    const Json data = {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAA}"},
                       {"path", (folder_ / "marked.gif").string()},
                       {"loadInBackground", 0}};
    Json scene = OneItemScene("{11111111-2222-3333-4444-555555555555}", kWidth, kHeight, data);
    scene["ItemSmall"] = scene["Item"];
    scene["ItemSmall"]["x"] = kWidth;
    scene["ItemSmall"]["cx"] = 96;
    scene["ItemSmall"]["cy"] = 54;
    scene["ItemSmall"]["data"]["guid"] = "{66666666-7777-8888-9999-BBBBBBBBBBBB}";
    scene["ItemWithoutMark"] = scene["Item"];
    scene["ItemWithoutMark"]["y"] = kHeight;
    scene["ItemWithoutMark"]["data"]["guid"] = "{66666666-7777-8888-9999-CCCCCCCCCCCC}";
    scene["ItemWithoutMark"]["data"]["path"] = (folder_ / "plain.gif").string();
    ASSERT_TRUE(gifwriter::WriteFile((folder_ / "plain.gif").string(),
                                     gifwriter::Encode(gifwriter::SolidSquare(kHeight, 1))));
    WriteFile(folder_ / "scene.json", scene.dump(2));
  }

  void RunHost() {
    ChildProcess host;
    ASSERT_TRUE(host.Start(
        hostProgram_.u8string(),
        {"--fps", std::to_string(kFps), "--frames", std::to_string(kFrames), "--scene", "scene.json",
         "--canvas", "320x180", "--marks", "marks.txt", "--log", "host.log", "--quiet"},
        {folder_.u8string(), (folder_ / "host.out").u8string()}));
    ASSERT_EQ(host.Wait(kHostLimitMs), 0) << ReadFile(folder_ / "host.out");
  }
};

TEST_F(GifMarks, TheMarkFileNamesTheFrameEachItemShowed) {
  WriteGif();
  WriteScene();
  RunHost();
  std::string expected;
  for (int frame = 0; frame < kFrames; ++frame) {
    // Each Tick, the first one too, adds 0.05 s: frame f draws at (f + 1) × 0.05 s.
    const int number = kNumbers[((frame + 1) / 2) % 5];
    expected += std::to_string(frame) + " " + std::to_string(number) + " " + std::to_string(number) + " -1\n";
  }
  // Each line: the frame, its time since the start (left out here), then the items' marks.
  std::istringstream lines(ReadFile(folder_ / "marks.txt"));
  std::string shown, line;
  long lastMicros = -1;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string frame, rest;
    long micros = -1;
    fields >> frame >> micros;
    std::getline(fields, rest);
    EXPECT_GE(micros, lastMicros) << line;
    lastMicros = micros;
    shown += frame + rest + "\n";
  }
  EXPECT_EQ(shown, expected) << ReadFile(folder_ / "host.log");
}

}  // namespace
