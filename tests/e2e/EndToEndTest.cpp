// The whole chain across real processes: the host program loads the plugin, the plugin
// launches and notifies the stand-in controller, and the controller's commands change
// what the host renders and saves. Each test lays out its own run folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The test's own copies of the PNG reader and writer.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image.h"
#include "stb_image_write.h"
#include "tests/e2e/Processes.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const char kClassName[] =
    "QuendrixZorbanu\xE7\x9B\xB4\xE6\x92\xAD"
    "Kudovane\xE6\xBA\x90\xE6\x8F\x92\xE4\xBB\xB6";
// Frames of the host's runs and how long the host may take beyond them.
constexpr int kFps = 30;
constexpr int kHostLimitMs = 30000;
// How long the controller may take to start and to print what it got.
constexpr int kControllerWaitMs = 10000;
// Frames of a run with commands, every one written.
constexpr int kCommandFrames = 150;

// A path from the build, as this program sees it: under Wine a Linux path is on drive Z:.
fs::path BuiltPath(const std::string &path) {
#ifdef _WIN32
  if (!path.empty() && path[0] == '/') {
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return fs::path(windows);
  }
#endif
  return fs::path(path);
}

std::string ReadFile(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

void WriteFile(const fs::path &path, const std::string &content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
}

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// text with every mark replaced by value.
std::string ReplaceAll(std::string text, const std::string &mark, const std::string &value) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
    text.replace(at, mark.size(), value);
  }
  return text;
}

size_t CountOf(const std::string &text, const std::string &part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// Colours the pictures and the host use, and the nearest of them to a pixel.
enum class Colour { kBlack, kGreen, kBlue, kRed };

const char *Name(Colour colour) {
  switch (colour) {
    case Colour::kBlack:
      return "black";
    case Colour::kGreen:
      return "green";
    case Colour::kBlue:
      return "blue";
    case Colour::kRed:
      return "red";
  }
  return "?";
}

std::ostream &operator<<(std::ostream &out, Colour colour) {
  return out << Name(colour);
}

Colour Nearest(const uint8_t *rgb) {
  const struct {
    Colour colour;
    int r, g, b;
  } known[] = {{Colour::kBlack, 0, 0, 0},
               {Colour::kGreen, 0, 160, 0},
               {Colour::kBlue, 0, 0, 255},
               {Colour::kRed, 255, 0, 0}};
  Colour best = Colour::kBlack;
  int bestDistance = 1 << 30;
  for (const auto &k : known) {
    const int distance =
        (rgb[0] - k.r) * (rgb[0] - k.r) + (rgb[1] - k.g) * (rgb[1] - k.g) + (rgb[2] - k.b) * (rgb[2] - k.b);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = k.colour;
    }
  }
  return best;
}

// A frame the host wrote.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  Colour At(int x, int y) const { return Nearest(&rgba[(static_cast<size_t>(y) * width + x) * 4]); }
};

bool LoadFrame(const fs::path &path, Frame *frame) {
  int channels = 0;
  unsigned char *pixels = stbi_load(path.string().c_str(), &frame->width, &frame->height, &channels, 4);
  if (!pixels) {
    return false;
  }
  frame->rgba.assign(pixels, pixels + static_cast<size_t>(frame->width) * frame->height * 4);
  stbi_image_free(pixels);
  return true;
}

void WriteSolidPng(const fs::path &path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = 255;
  }
  ASSERT_NE(stbi_write_png(path.string().c_str(), width, height, 4, pixels.data(), width * 4), 0) << path;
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

// A run folder of its own for each test: copies of the host, its library, the plugin, the
// controller where the plugin launches it, and the shaders. The environment tells a
// launched controller where to log and what to play.
class EndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string safe = name;
    std::replace_if(
        safe.begin(), safe.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    folder_ = BuiltPath(KUDOVANE_E2E_RUNS) / safe;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    fs::create_directories(folder_ / "plugins" / "ZorbanuKudovane");
    const fs::path host = BuiltPath(KUDOVANE_HOST_PROGRAM);
    hostProgram_ = folder_ / host.filename();
    fs::copy_file(host, hostProgram_);
    fs::copy_file(BuiltPath(KUDOVANE_HOST_LIBRARY), folder_ / BuiltPath(KUDOVANE_HOST_LIBRARY).filename());
    fs::copy_file(BuiltPath(KUDOVANE_PLUGIN), folder_ / "plugins" / BuiltPath(KUDOVANE_PLUGIN).filename());
    fs::copy_file(BuiltPath(KUDOVANE_CONTROLLER), folder_ / "plugins" / "ZorbanuKudovane" / "Kudovane.exe");
    fs::copy(BuiltPath(KUDOVANE_SHADERS), folder_ / "shaders", fs::copy_options::recursive);

    SetEnvironment("KUDOVANE_CONTROLLER_LOG", (folder_ / "controller.log").string());
    SetEnvironment("KUDOVANE_CONTROLLER_SCRIPT", "");
    // A controller outlives the test by no more than this, even if nothing ends it.
    SetEnvironment("KUDOVANE_CONTROLLER_SECONDS", "20");
  }

  // A test that stopped early may leave a controller that has not been guarded yet: one
  // that has started but not yet printed its process id gets a moment to do so.
  void TearDown() override {
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::string log = ControllerLog();
    while (Contains(log, "started with") && !Contains(log, "serving as process") &&
           std::chrono::steady_clock::now() < due) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      log = ControllerLog();
    }
    GuardController(log);
  }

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
      ADD_FAILURE() << "cannot start " << hostProgram_;
      return -1;
    }
    hostIds_.push_back(host.Id());
    const int code = host.Wait(kHostLimitMs);
    EXPECT_EQ(code, 0) << ReadFile(folder_ / (logName + ".out"));
    return code;
  }

  // Waits until the controller's log holds text; then guards the controller it names.
  bool WaitForController(const std::string &text) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kControllerWaitMs);
    for (;;) {
      const std::string log = ControllerLog();
      GuardController(log);
      if (Contains(log, text)) {
        return true;
      }
      if (std::chrono::steady_clock::now() >= due) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string ControllerLog() const { return ReadFile(folder_ / "controller.log"); }

  Json ReadScene() const {
    const Json scene = Json::parse(ReadFile(folder_ / "scene.json"), nullptr, false);
    EXPECT_FALSE(scene.is_discarded()) << ReadFile(folder_ / "scene.json");
    return scene;
  }

  fs::path folder_;
  fs::path hostProgram_;
  std::vector<uint32_t> hostIds_;

private:
  // Takes the process id the controller prints when it starts serving.
  void GuardController(const std::string &log) {
    const std::string marker = "serving as process ";
    const size_t at = log.find(marker);
    if (at != std::string::npos) {
      controller_.Guard(static_cast<uint32_t>(std::stoul(log.substr(at + marker.size()))), "Kudovane.exe");
    }
  }

  // Ends the launched controller when the test ends, however it ends.
  e2e::ProcessGuard controller_;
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
// it logs when it takes a picture's path from a command.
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
  WriteSolidPng(folder_ / "green.png", 80, 60, 0, 160, 0);
  WriteSolidPng(folder_ / "blue.png", 40, 20, 0, 0, 255);
  Json scene = {
      {"sceneGuid", "{11111111-2222-3333-4444-555555555555}"},
      {"Item",
       {{"class", kClassName},
        {"x", 0},
        {"y", 0},
        {"cx", 160},
        {"cy", 120},
        {"orix", 80},
        {"oriy", 60},
        {"data",
         {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAA}"}, {"path", (folder_ / "green.png").string()}}}}}};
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
  std::vector<fs::path> files;
  for (const auto &entry : fs::directory_iterator(folder_ / "frames")) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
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
