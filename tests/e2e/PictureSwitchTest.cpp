// A running host switches between a 3840 by 2160 PNG and a playing 1920 by 1080 GIF by the
// controller's commands and writes every frame: no frame is missing, the pictures show in
// the order of the commands, and with background loads the longest Tick is far below the
// longest of the same run with every load in the host's call, which holds the decodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/HostRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GifWriter.h"

namespace {

using namespace e2e;

constexpr int kFps = 30;
// 10 s of frames: time for the four commands even on a slow machine, each waiting for the
// picture before it to show.
constexpr int kFrames = 300;
constexpr int kHostLimitMs = 90000;
// The one item fills the canvas; its middle is sampled.
constexpr int kCanvasWidth = 160;
constexpr int kCanvasHeight = 90;
constexpr int kSampleX = 80;
constexpr int kSampleY = 45;
// The commands after the scene's first picture: the GIF, the PNG, the GIF, the PNG.
constexpr int kCommands = 4;
// The pixel of the GIF's second frame.
constexpr uint32_t kGifSecondFrame = 0x0000C0;

// What the written frames showed: the colour at the sample point a change at a time, the
// exact pixels seen there while the GIF showed, and the frame files that are missing or
// unreadable.
struct Shown {
  std::vector<Colour> pictures;
  std::set<uint32_t> gifPixels;
  std::vector<std::string> faults;
};

uint32_t PixelAt(const Frame &frame, int x, int y) {
  const uint8_t *rgb = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
  return (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
}

std::string FrameName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.png", index);
  return name;
}

// The longest Tick of the run from the host's closing --stats line, in ms; -1 without one.
double RunLongestTickMs(const std::string &output) {
  const std::string marker = ": the longest Tick took ";
  const size_t run = output.find("kudovane-host: run of ");
  const size_t at = run == std::string::npos ? run : output.find(marker, run);
  if (at == std::string::npos)
    return -1;
  return std::stod(output.substr(at + marker.size()));
}

class PictureSwitch : public HostRun {
protected:
  void SetUp() override {
    HostRun::SetUp();
    // The controller of a run outlives the other run's host by no more than this.
    SetEnvironment("KUDOVANE_CONTROLLER_SECONDS", "60");
    WriteFile(folder_ / "still.png", NoisyGradientPng(3840, 2160));
    ASSERT_TRUE(gifwriter::WriteFile((folder_ / "play.gif").string(), gifwriter::Encode(BlueGif())));
  }

  // Three frames of blues, a tenth of a second each, looping.
  static gifwriter::Image BlueGif() {
    gifwriter::Image image;
    image.width = 1920;
    image.height = 1080;
    image.palette = {0x0000FF, kGifSecondFrame, 0x000090, 0x000000};
    image.loops = 0;
    image.compressed = true;
    for (uint8_t i = 0; i < 3; ++i) {
      gifwriter::Frame frame = gifwriter::SolidFrame(0, 0, 1920, 1080, i);
      frame.control = true;
      frame.delay = 10;
      image.frames.push_back(frame);
    }
    return image;
  }

  // The picture each step waits for before its command: the scene's PNG first, then what
  // the command before named; for the GIF its second frame, so that it has played.
  static Colour Awaited(int step) { return step % 2 == 0 ? Colour::kGreen : Colour::kBlue; }
  static bool Awaited(int step, const Frame &frame) {
    if (frame.At(kSampleX, kSampleY) != Awaited(step))
      return false;
    return Awaited(step) != Colour::kBlue || PixelAt(frame, kSampleX, kSampleY) == kGifSecondFrame;
  }

  // Runs the host on a scene showing still.png with the loadInBackground given; the
  // controller sends each command once the frames show what the one before named. The run
  // is named name: its frames, logs and script have its name.
  void RunSwitches(const std::string &name, int loadInBackground) {
    const fs::path go = folder_ / (name + "-go");
    WriteScene(loadInBackground);
    WriteScript(name, go);

    ChildProcess host;
    ASSERT_TRUE(host.Start(
        hostProgram_.u8string(),
        {"--realtime", "--fps", std::to_string(kFps), "--frames", std::to_string(kFrames), "--scene",
         "scene.json", "--canvas", std::to_string(kCanvasWidth) + "x" + std::to_string(kCanvasHeight),
         "--out", name + "-frames", "--every", "1", "--stats", std::to_string(kFrames), "--log",
         name + ".log", "--quiet"},
        {folder_.u8string(), (folder_ / (name + ".out")).u8string()}));
    for (int step = 0; step <= kCommands; ++step) {
      ASSERT_TRUE(WaitForShown(folder_ / (name + "-frames"), step, host))
          << name << " step " << step << ", waiting for " << Awaited(step) << "\n"
          << ReadFile(folder_ / (name + ".log")) << ControllerLog();
      if (step < kCommands)
        WriteFile(go.string() + std::to_string(step + 1), "");
    }
    ASSERT_EQ(host.Wait(kHostLimitMs), 0) << ReadFile(folder_ / (name + ".out"));
    // The next run's scene start launches a controller of its own.
    EndController();
    fs::rename(folder_ / "controller.log", folder_ / (name + "-controller.log"));
  }

  void WriteScene(int loadInBackground) {
    Json scene = OneItemScene("{11111111-2222-3333-4444-555555555557}", kCanvasWidth, kCanvasHeight,
                              {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAC}"},
                               {"path", (folder_ / "still.png").string()},
                               {"loadInBackground", loadInBackground}});
    scene["Item"]["orix"] = 3840;
    scene["Item"]["oriy"] = 2160;
    WriteFile(folder_ / "scene.json", scene.dump(2));
  }

  // Command n waits for the file go followed by n; the controller quits after the last.
  void WriteScript(const std::string &name, const fs::path &go) {
    std::string script;
    for (int command = 1; command <= kCommands; ++command) {
      const fs::path picture = folder_ / (command % 2 == 1 ? "play.gif" : "still.png");
      script += "waitfile \"" + go.string() + std::to_string(command) + "\"\n";
      script += "send " + std::to_string(command) + "|" + picture.string() + "|0|0\n";
    }
    script += "quit\n";
    const fs::path file = folder_ / (name + ".script");
    WriteFile(file, script);
    SetEnvironment("KUDOVANE_CONTROLLER_SCRIPT", file.string());
  }

  // Waits until the newest frame that can be read shows what step awaits, for as long as
  // the host runs; whether it did.
  static bool WaitForShown(const fs::path &frames, int step, ChildProcess &host) {
    bool seen = false;
    WaitFor(kHostLimitMs, [&] {
      seen = NewestShows(frames, step);
      return seen || host.Wait(0) != -1;
    });
    return seen || NewestShows(frames, step);
  }

  static bool NewestShows(const fs::path &frames, int step) {
    if (!fs::is_directory(frames))
      return false;
    const std::vector<fs::path> files = SortedFiles(frames);
    Frame frame;
    // The newest file may still be being written: the one before it then.
    for (size_t back = 1; back <= 2 && back <= files.size(); ++back) {
      if (LoadFrame(files[files.size() - back], &frame))
        return frame.width > kSampleX && frame.height > kSampleY && Awaited(step, frame);
    }
    return false;
  }

  // Reads the run's frames in order, each under the name its place gives it.
  Shown ReadFrames(const std::string &name) const {
    Shown shown;
    const fs::path frames = folder_ / (name + "-frames");
    const size_t files = SortedFiles(frames).size();
    if (files != static_cast<size_t>(kFrames))
      shown.faults.push_back(std::to_string(files) + " frame files");
    Frame frame;
    for (int index = 0; index < kFrames; ++index) {
      if (!LoadFrame(frames / FrameName(index), &frame) || frame.width <= kSampleX ||
          frame.height <= kSampleY) {
        shown.faults.push_back(FrameName(index) + " missing or unreadable");
        continue;
      }
      const Colour colour = frame.At(kSampleX, kSampleY);
      if (shown.pictures.empty() || shown.pictures.back() != colour)
        shown.pictures.push_back(colour);
      if (colour == Colour::kBlue)
        shown.gifPixels.insert(PixelAt(frame, kSampleX, kSampleY));
    }
    return shown;
  }

  // Every frame written, the pictures in the order of the commands, the GIF playing.
  void ExpectEveryFrameAndPicture(const std::string &name) const {
    const Shown shown = ReadFrames(name);
    EXPECT_TRUE(shown.faults.empty()) << name << ": " << shown.faults.front();
    EXPECT_EQ(shown.pictures, (std::vector<Colour>{Colour::kGreen, Colour::kBlue, Colour::kGreen,
                                                   Colour::kBlue, Colour::kGreen}))
        << name << "\n"
        << ReadFile(folder_ / (name + ".log"));
    EXPECT_GE(shown.gifPixels.size(), 2u) << name << ": the GIF showed one frame only";
  }
};

TEST_F(PictureSwitch, EveryFrameShowsThePicturesInOrderAndTheDecodesStayOffTheTick) {
  // The same switches with every load in the host's call: its longest Tick holds a decode.
  ASSERT_NO_FATAL_FAILURE(RunSwitches("host-call", 0));
  ASSERT_NO_FATAL_FAILURE(RunSwitches("background", 1));
  ExpectEveryFrameAndPicture("host-call");
  ExpectEveryFrameAndPicture("background");

  const double inCall = RunLongestTickMs(ReadFile(folder_ / "host-call.out"));
  const double background = RunLongestTickMs(ReadFile(folder_ / "background.out"));
  ASSERT_GT(inCall, 0) << ReadFile(folder_ / "host-call.out");
  ASSERT_GT(background, 0) << ReadFile(folder_ / "background.out");
  // Left to the textures, a Tick takes a fraction of one that decodes a 3840 by 2160 PNG.
  EXPECT_LT(background, inCall / 2) << ReadFile(folder_ / "host-call.out")
                                    << ReadFile(folder_ / "background.out");
  RecordProperty("longest_tick_ms_in_call", std::to_string(inCall));
  RecordProperty("longest_tick_ms_background", std::to_string(background));
  std::printf("longest Tick: %.3f ms with loads in the host's call, %.3f ms in the background\n", inCall,
              background);
}

}  // namespace
