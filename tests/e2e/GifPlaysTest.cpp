// A GIF plays in the real host: the host program loads the plugin, whose source shows a GIF
// of three colours with delays of 10, 20 and 30 hundredths, and writes every frame; the
// frames it wrote show each colour for its delay, in frames of the host's frame time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stb_image.h"
#include "tests/e2e/Processes.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GifWriter.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const char kClassName[] =
    "QuendrixZorbanu\xE7\x9B\xB4\xE6\x92\xAD"
    "Kudovane\xE6\xBA\x90\xE6\x8F\x92\xE4\xBB\xB6";
// 20 frames a second: each Tick is 0.05 s, so a delay of 10 hundredths is two frames.
constexpr int kFps = 20;
constexpr int kFrames = 30;
constexpr int kHostLimitMs = 30000;
// How long the launched controller may take to say which process it is.
constexpr int kControllerWaitMs = 10000;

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

// The colour at (x, y) of a frame file as a letter: R, G, B, or ? for anything else.
char ColourAt(const fs::path &file, int x, int y) {
  int width = 0, height = 0, channels = 0;
  unsigned char *pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 3);
  if (!pixels)
    return '!';
  const unsigned char *p = pixels + (size_t(y) * width + x) * 3;
  const char letter = p[0] > 200 && p[1] < 50 && p[2] < 50   ? 'R'
                      : p[0] < 50 && p[1] > 200 && p[2] < 50 ? 'G'
                      : p[0] < 50 && p[1] < 50 && p[2] > 200 ? 'B'
                                                             : '?';
  stbi_image_free(pixels);
  return letter;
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

class GifPlays : public ::testing::TestWithParam<PlayCase> {
protected:
  // A run folder of the test's own: the host, its library, the plugin, the controller the
  // scene start launches, the shaders and the GIF.
  void SetUp() override {
    std::string name = GetParam().name;
    folder_ = BuiltPath(KUDOVANE_E2E_RUNS) / ("GifPlays_" + name);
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
    SetEnvironment("KUDOVANE_CONTROLLER_SECONDS", "20");
  }

  // The controller the scene start launched is ended with the test, once it has said
  // which process it is.
  void TearDown() override {
    const std::string marker = "serving as process ";
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kControllerWaitMs);
    std::string log = ReadFile(folder_ / "controller.log");
    while (log.find(marker) == std::string::npos && std::chrono::steady_clock::now() < due) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      log = ReadFile(folder_ / "controller.log");
    }
    const size_t at = log.find(marker);
    if (at != std::string::npos)
      controller_.Guard(uint32_t(std::stoul(log.substr(at + marker.size()))), "Kudovane.exe");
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

  void WriteScene(const char *playGif) {
    Json data = {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAA}"},
                 {"path", (folder_ / "play.gif").string()}};
    if (playGif)
      data["playGif"] = std::atoi(playGif);
    const Json scene = {{"sceneGuid", "{11111111-2222-3333-4444-555555555555}"},
                        {"Item",
                         {{"class", kClassName},
                          {"x", 0},
                          {"y", 0},
                          {"cx", 32},
                          {"cy", 32},
                          {"orix", 8},
                          {"oriy", 8},
                          {"data", data}}}};
    std::ofstream(folder_ / "scene.json", std::ios::binary) << scene.dump(2);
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
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(folder_ / "frames"))
      files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string shown;
    for (const fs::path &file : files)
      shown += ColourAt(file, 16, 16);
    return shown;
  }

  fs::path folder_;
  fs::path hostProgram_;

private:
  e2e::ProcessGuard controller_;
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
