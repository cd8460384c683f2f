// The whole chain across real processes: the host program loads the plugin, the plugin
// launches and notifies the stand-in controller, and the controller's commands change
// what the host renders and saves. Each test lays out its own run folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/HostRun.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace e2e;

// Frames of the host's runs and how long the host may take beyond them: a sanitized host
// on a slow machine of two cores may write its frames many times slower than real time.
constexpr int kFps = 30;
constexpr int kHostLimitMs = 90000;
// Frames of a run with commands, every one written.
constexpr int kCommandFrames = 150;

// text with every mark replaced by value.
std::string ReplaceAll(std::string text, const std::string &mark, const std::string &value) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
    text.replace(at, mark.size(), value);
  }
  return text;
}

// The element of the plugin's source in a saved scene.
const Json *SourceElement(const Json &scene) {
  for (const auto &member : scene.items()) {
    if (member.value().is_object() && member.value().value("class", "") == kClassName) {
      return &member.value();
    }
  }
  return nullptr;
}

// The host's runs on the run folder's scene, and what they leave.
class EndToEnd : public HostRun {
protected:
  // Runs the host in real time for frames frames on the folder's scene.json; its exit code.
  int RunHost(int frames, const std::string &logName, const std::vector<std::string> &more = {}) {
    std::vector<std::string> arguments = {"--realtime",
                                          "--fps",
                                          std::to_string(kFps),
                                          "--frames",
                                          std::to_string(frames),
                                          "--scene",
                                          "scene.json",
                                          "--log",
                                          logName,
                                          "--quiet"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    ChildProcess host;
    if (!host.Start(hostProgram_.u8string(), arguments,
                    {folder_.u8string(), (folder_ / (logName + ".out")).u8string()})) {
      ADD_FAILURE() << "cannot start " << hostProgram_ << " (error " << host.StartError() << ")";
      return -1;
    }
    hostIds_.push_back(host.Id());
    const int code = host.Wait(kHostLimitMs);
    EXPECT_EQ(code, 0) << ReadFile(folder_ / (logName + ".out"));
    return code;
  }

  Json ReadScene() const {
    const Json scene = Json::parse(ReadFile(folder_ / "scene.json"), nullptr, false);
    EXPECT_FALSE(scene.is_discarded()) << ReadFile(folder_ / "scene.json");
    return scene;
  }

  std::vector<uint32_t> hostIds_;
};

TEST_F(EndToEnd, ConfigureLaunchesTheControllerAndALaterSceneStartNotifiesIt) {
  // No scene file: the host adds the plugin's source and configures it, which launches the controller.
  ASSERT_EQ(RunHost(10, "first.log"), 0);
  const Json scene = ReadScene();
  const Json *source = SourceElement(scene);
  ASSERT_NE(source, nullptr) << scene.dump(2);
  const std::string sceneId = scene.value("sceneGuid", "");
  const std::string sourceId = (*source)["data"].value("guid", "");
  ASSERT_EQ(sceneId.size(), 38u) << scene.dump(2);
  ASSERT_EQ(sourceId.size(), 38u) << scene.dump(2);
  const std::string launched = "started with 5 arguments: [3] [" + std::to_string(hostIds_[0]) + "] [" +
                               sceneId + "] [" + sourceId + "] [2]\n";
  EXPECT_TRUE(WaitForController(launched)) << ControllerLog();
  ASSERT_TRUE(WaitForController("serving as process")) << ControllerLog();
  // Configure and scene start in the same second make one request: one launch.
  EXPECT_EQ(CountOf(ReadFile(folder_ / "first.log"), "Successed!"), 1u) << ReadFile(folder_ / "first.log");

  // A second host is a fresh module load, so its scene start is not throttled; it finds
  // the window and notifies through the block and message 1045.
  ASSERT_EQ(RunHost(10, "second.log"), 0);
  EXPECT_TRUE(WaitForController("notified: scene " + sceneId + " source " + sourceId + "\n"))
      << ControllerLog();
  EXPECT_FALSE(Contains(ReadFile(folder_ / "second.log"), "Successed!")) << ReadFile(folder_ / "second.log");
  EXPECT_EQ(CountOf(ControllerLog(), "started with"), 1u) << ControllerLog();
}

// One source at (0, 0) shown at twice the natural size of green.png (80 by 60); the
// launched controller plays a script of commands while the host writes every frame. Each
// command waits until the host has shown what came before: its first frame, or the line
// it logs when it takes a picture's path from a command (loads stay in the host's call, so
// that line comes with the picture).
struct CommandCase {
  const char *name;
  // {blue} stands for the path of blue.png (40 by 20), {first} for the host's first frame
  // and {log} for the host's log.
  const char *script;
  std::vector<Colour> shown;  // what the item's corner shows, change by change
  int cx, cy, orix, oriy;     // the item's saved size and natural size
};

void PrintTo(const CommandCase &c, std::ostream *out) {
  *out << c.name;
}

class Commands : public EndToEnd, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, ChangeTheRenderedPictureAndTheSavedItemSize) {
  const CommandCase &c = GetParam();
  WriteFile(folder_ / "green.png", SolidPng(80, 60, Colour::kGreen));
  WriteFile(folder_ / "blue.png", SolidPng(40, 20, Colour::kBlue));
  Json scene = OneItemScene("{11111111-2222-3333-4444-555555555555}", 160, 120,
                            {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAA}"},
                             {"path", (folder_ / "green.png").string()},
                             {"loadInBackground", 0}});
  scene["Item"]["orix"] = 80;
  scene["Item"]["oriy"] = 60;
  WriteFile(folder_ / "scene.json", scene.dump(2));
  std::string script = ReplaceAll(c.script, "{blue}", (folder_ / "blue.png").string());
  script = ReplaceAll(script, "{first}", (folder_ / "frames" / "frame-00000.png").string());
  script = ReplaceAll(script, "{log}", (folder_ / "host.log").string());
  WriteFile(folder_ / "commands.txt", script);
  SetEnvironment("KUDOVANE_CONTROLLER_SCRIPT", (folder_ / "commands.txt").string());

  // The script is done a few frames after the controller serves; the host runs 5 s so that
  // even a slowed host has launched it by then.
  ASSERT_EQ(RunHost(kCommandFrames, "host.log", {"--canvas", "320x180", "--out", "frames"}), 0);
  EXPECT_TRUE(WaitForController("serving as process")) << ControllerLog();

  std::vector<Colour> shown;
  const std::vector<fs::path> files = SortedFiles(folder_ / "frames");
  ASSERT_EQ(files.size(), static_cast<size_t>(kCommandFrames));
  Frame frame;
  for (const fs::path &file : files) {
    ASSERT_TRUE(LoadFrame(file, &frame)) << file;
    const Colour corner = frame.At(10, 10);
    if (shown.empty() || shown.back() != corner) {
      shown.push_back(corner);
    }
  }
  EXPECT_EQ(shown, c.shown) << ControllerLog() << ReadFile(folder_ / "host.log");
  // The last frame shows the item at its saved size: inside at its far corner, black beyond.
  const Json saved = ReadScene();
  const Json *item = SourceElement(saved);
  ASSERT_NE(item, nullptr) << saved.dump(2);
  EXPECT_EQ((*item)["cx"], c.cx);
  EXPECT_EQ((*item)["cy"], c.cy);
  EXPECT_EQ((*item)["orix"], c.orix);
  EXPECT_EQ((*item)["oriy"], c.oriy);
  EXPECT_EQ(frame.At(c.cx - 2, c.cy - 2), c.shown.back());
  EXPECT_EQ(frame.At(c.cx + 2, c.cy + 2), Colour::kBlack);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Commands,
                         ::testing::Values(
                             // Twice the natural size is kept: 40 by 20 is shown at 80 by 40.
                             CommandCase{"PictureWithHintsRescales",
                                         "waitfile \"{first}\"\nsend 5|{blue}|1|1\n",
                                         {Colour::kGreen, Colour::kBlue},
                                         80,
                                         40,
                                         40,
                                         20},
                             // Without hints the item keeps its size, whatever it shows; a negative id clears
                             // the picture to the red error texture.
                             CommandCase{"NegativeIdShowsTheErrorTexture",
                                         "waitfile \"{first}\"\nsend 5|{blue}|0|0\nwaitfile \"{log}\" "
                                         "{blue}\nsend -2|gone|0|0\n",
                                         {Colour::kGreen, Colour::kBlue, Colour::kRed},
                                         160,
                                         120,
                                         80,
                                         60},
                             // With hints the 32 by 32 error texture counts as the new natural size.
                             CommandCase{"NegativeIdWithHintsRescalesToTheErrorTexture",
                                         "waitfile \"{first}\"\nsend 5|{blue}|1|1\nwaitfile \"{log}\" "
                                         "{blue}\nsend -2|gone|1|1\n",
                                         {Colour::kGreen, Colour::kBlue, Colour::kRed},
                                         64,
                                         64,
                                         32,
                                         32}),
                         [](const ::testing::TestParamInfo<CommandCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
