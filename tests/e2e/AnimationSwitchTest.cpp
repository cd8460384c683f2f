// A running host switches by the controller's commands between a GIF, an animated WebP and an
// animated PNG, each of three shades of its own colour, and writes every frame: the pictures
// show in the order of the commands, and each one plays (shows more than one of its frames).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/HostRun.h"
#include "tests/support/ApngWriter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GifWriter.h"
#include "tests/webp/WebpFiles.h"

namespace {

using namespace e2e;

constexpr int kFps = 30;
// 10 s of frames: time for the three commands even on a slow machine, each waiting for the
// animation before it to play.
constexpr int kFrames = 300;
constexpr int kHostLimitMs = 90000;
constexpr int kSide = 32;
// Each animation's three frames, a tenth of a second each, looping: shades of one colour.
constexpr uint32_t kShades[3] = {0xFF, 0xC0, 0x90};
constexpr int kDelayMs = 100;

// The pictures in the order shown: the scene's GIF, then the commands' WebP, APNG and GIF.
struct Picture {
  const char *file;
  Colour colour;
  int shift;  // of the colour's byte in 0xRRGGBB
};
const Picture kGif{"play.gif", Colour::kRed, 16};
const Picture kWebp{"play.webp", Colour::kGreen, 8};
const Picture kApng{"play.png", Colour::kBlue, 0};
const Picture *const kOrder[] = {&kGif, &kWebp, &kApng, &kGif};
constexpr int kCommands = 3;

uint32_t PixelAt(const Frame &frame, int x, int y) {
  const uint8_t *rgb = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
  return (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
}

std::vector<uint8_t> GifBytes() {
  gifwriter::Image image;
  image.width = kSide;
  image.height = kSide;
  image.palette = {kShades[0] << 16, kShades[1] << 16, kShades[2] << 16, 0};
  image.loops = 0;
  for (uint8_t i = 0; i < 3; ++i) {
    gifwriter::Frame frame = gifwriter::SolidFrame(0, 0, kSide, kSide, i);
    frame.control = true;
    frame.delay = kDelayMs / 10;
    image.frames.push_back(frame);
  }
  return gifwriter::Encode(image);
}

std::vector<uint8_t> WebpBytes() {
  std::vector<webpfiles::Frame> frames;
  for (uint32_t shade : kShades) {
    webpfiles::Picture picture{kSide, kSide, std::vector<uint8_t>(size_t(kSide) * kSide * 4)};
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
      picture.rgba[i + 1] = uint8_t(shade);
      picture.rgba[i + 3] = 0xFF;
    }
    webpfiles::Frame frame;
    frame.still = webpfiles::EncodeStill(picture, true);
    frame.duration = kDelayMs;
    frames.push_back(frame);
  }
  return webpfiles::MuxAnimation(kSide, kSide, frames, 0);
}

std::vector<uint8_t> ApngBytes() {
  apngwriter::Image image;
  image.width = kSide;
  image.height = kSide;
  for (uint32_t shade : kShades) {
    apngwriter::Frame frame = apngwriter::SolidFrame(0, 0, kSide, kSide, (shade << 8) | 0xFF);
    frame.delayNumerator = kDelayMs;
    frame.delayDenominator = 1000;
    image.frames.push_back(frame);
  }
  return apngwriter::Encode(image);
}

class AnimationSwitch : public HostRun {
protected:
  void SetUp() override {
    HostRun::SetUp();
    ASSERT_TRUE(gifwriter::WriteFile((folder_ / kGif.file).string(), GifBytes()));
    const std::vector<uint8_t> webp = WebpBytes();
    ASSERT_FALSE(webp.empty());
    ASSERT_TRUE(webpfiles::WriteFile((folder_ / kWebp.file).string(), webp));
    ASSERT_TRUE(apngwriter::WriteFile((folder_ / kApng.file).string(), ApngBytes()));
  }

  void WriteScene() {
    Json scene = OneItemScene(
        "{11111111-2222-3333-4444-555555555558}", kSide, kSide,
        {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAD}"}, {"path", (folder_ / kGif.file).string()}});
    scene["Item"]["orix"] = kSide;
    scene["Item"]["oriy"] = kSide;
    WriteFile(folder_ / "scene.json", scene.dump(2));
  }

  // Command n waits for the file go followed by n; the controller quits after the last.
  void WriteScript(const fs::path &go) {
    std::string script;
    for (int command = 1; command <= kCommands; ++command) {
      script += "waitfile \"" + go.string() + std::to_string(command) + "\"\n";
      script +=
          "send " + std::to_string(command) + "|" + (folder_ / kOrder[command]->file).string() + "|0|0\n";
    }
    script += "quit\n";
    WriteFile(folder_ / "switch.script", script);
    SetEnvironment("KUDOVANE_CONTROLLER_SCRIPT", (folder_ / "switch.script").string());
  }

  // The shades of animation seen in the newest readable frame, added to seen.
  static void SeeNewest(const fs::path &frames, const Picture &animation, std::set<uint32_t> &seen) {
    if (!fs::is_directory(frames))
      return;
    const std::vector<fs::path> files = SortedFiles(frames);
    Frame frame;
    // The newest file may still be being written: the one before it then.
    for (size_t back = 1; back <= 2 && back <= files.size(); ++back) {
      if (!LoadFrame(files[files.size() - back], &frame))
        continue;
      if (frame.width >= kSide && frame.height >= kSide && frame.At(kSide / 2, kSide / 2) == animation.colour)
        seen.insert(PixelAt(frame, kSide / 2, kSide / 2));
      return;
    }
  }

  // Waits, for as long as the host runs, until two shades of animation have shown.
  static bool WaitForPlaying(const fs::path &frames, const Picture &animation, ChildProcess &host) {
    std::set<uint32_t> seen;
    WaitFor(kHostLimitMs, [&] {
      SeeNewest(frames, animation, seen);
      return seen.size() >= 2 || host.Wait(0) != -1;
    });
    return seen.size() >= 2;
  }
};

TEST_F(AnimationSwitch, EachCommandedAnimationShowsInOrderAndPlays) {
  const fs::path go = folder_ / "go";
  WriteScene();
  WriteScript(go);
  ChildProcess host;
  ASSERT_TRUE(
      host.Start(hostProgram_.u8string(),
                 {"--realtime", "--fps", std::to_string(kFps), "--frames", std::to_string(kFrames), "--scene",
                  "scene.json", "--canvas", std::to_string(kSide) + "x" + std::to_string(kSide), "--out",
                  "frames", "--every", "1", "--log", "host.log", "--quiet"},
                 {folder_.u8string(), (folder_ / "host.out").u8string()}));
  for (int step = 0; step <= kCommands; ++step) {
    ASSERT_TRUE(WaitForPlaying(folder_ / "frames", *kOrder[step], host))
        << "step " << step << ", waiting for " << kOrder[step]->file << " to play\n"
        << ReadFile(folder_ / "host.log") << ControllerLog();
    if (step < kCommands)
      WriteFile(go.string() + std::to_string(step + 1), "");
  }
  ASSERT_EQ(host.Wait(kHostLimitMs), 0) << ReadFile(folder_ / "host.out");
  EndController();

  // Every frame written, read in order: the colour a change at a time, and the shades each
  // showing of a picture went through.
  std::vector<Colour> pictures;
  std::vector<std::set<uint32_t>> shades;
  for (const fs::path &file : SortedFiles(folder_ / "frames")) {
    Frame frame;
    ASSERT_TRUE(LoadFrame(file, &frame)) << file;
    const Colour colour = frame.At(kSide / 2, kSide / 2);
    if (pictures.empty() || pictures.back() != colour) {
      pictures.push_back(colour);
      shades.emplace_back();
    }
    shades.back().insert(PixelAt(frame, kSide / 2, kSide / 2));
  }
  EXPECT_EQ(pictures, (std::vector<Colour>{Colour::kRed, Colour::kGreen, Colour::kBlue, Colour::kRed}))
      << ReadFile(folder_ / "host.log");
  for (size_t i = 0; i < shades.size() && i < 4; ++i) {
    for (uint32_t pixel : shades[i])
      EXPECT_EQ(pixel & ~(0xFFu << kOrder[i]->shift), 0u) << "showing " << i << ": " << std::hex << pixel;
    EXPECT_GE(shades[i].size(), 2u) << kOrder[i]->file << " showed one frame only";
  }
  EXPECT_EQ(CountOf(ReadFile(folder_ / "host.log"), "Warning"), 0u) << ReadFile(folder_ / "host.log");
}

}  // namespace
