// A running host shows a picture whose file was still being written when its command came:
// the launched controller sends one command naming a cut-short PNG, the test writes the rest
// once the host has logged the failed load, and the frames turn from red to the picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/HostRun.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace e2e;

// How long the host, the controller and the watch may take for each step.
constexpr int kWaitMs = 15000;

// The host writes every third frame into frames/, which is there before the host starts so
// that the test can look at it at any time.
class FileFollow : public HostRun {
protected:
  void SetUp() override {
    HostRun::SetUp();
    fs::create_directories(folder_ / "frames");
    SetEnvironment("KUDOVANE_CONTROLLER_SECONDS", "30");
  }
};

TEST_F(FileFollow, PictureCompletedAfterItsCommandShowsWithoutAnotherCommand) {
  WriteFile(folder_ / "blue.png", SolidPng(80, 60, Colour::kBlue));
  const std::string green = SolidPng(80, 60, Colour::kGreen);
  const fs::path late = folder_ / "late.png";
  WriteFile(late, green.substr(0, green.size() / 2));

  const Json scene = OneItemScene(
      "{11111111-2222-3333-4444-555555555556}", 160, 120,
      {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAB}"}, {"path", (folder_ / "blue.png").string()}});
  WriteFile(folder_ / "scene.json", scene.dump(2));
  // The command once the host has written its first frame, which shows blue.png.
  WriteFile(folder_ / "commands.txt", "waitfile \"" + (folder_ / "frames" / "frame-00000.png").string() +
                                          "\"\nsend 5|" + late.string() + "|0|0\n");
  SetEnvironment("KUDOVANE_CONTROLLER_SCRIPT", (folder_ / "commands.txt").string());

  // Frames until the test has seen what it waits for; the child ends with the test.
  ChildProcess host;
  ASSERT_TRUE(host.Start(hostProgram_.u8string(),
                         {"--realtime", "--fps", "30", "--frames", "1800", "--scene", "scene.json", "--log",
                          "host.log", "--quiet", "--canvas", "320x180", "--out", "frames", "--every", "3"},
                         {folder_.u8string(), (folder_ / "host.out").u8string()}));
  const auto hostLog = [&] { return ReadFile(folder_ / "host.log"); };

  ASSERT_TRUE(WaitFor(
      kWaitMs, [&] { return Contains(hostLog(), "could not create texture '" + late.string() + "'"); }))
      << hostLog() << ControllerLog();
  AppendFile(late, green.substr(green.size() / 2));

  EXPECT_TRUE(WaitFor(kWaitMs, [&] {
    return Contains(hostLog(), late.string() + "' changed, loading it again");
  })) << hostLog();
  EXPECT_TRUE(WaitFor(kWaitMs, [&] {
    const std::vector<Colour> shown = Shown(folder_ / "frames");
    return !shown.empty() && shown.back() == Colour::kGreen;
  }));
  host.Kill();

  EXPECT_EQ(Shown(folder_ / "frames"), (std::vector<Colour>{Colour::kBlue, Colour::kRed, Colour::kGreen}))
      << hostLog();
  // One command: the picture came from the watch.
  EXPECT_EQ(CountOf(ControllerLog(), "send "), 1u) << ControllerLog();
}

}  // namespace
