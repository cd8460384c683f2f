// A running host shows a picture whose file was still being written when its command came:
// the launched controller sends one command naming a cut-short PNG, the test writes the rest
// once the host has logged the failed load, and the frames turn from red to the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
// How long the host, the controller and the watch may take for each step.
constexpr int kWaitMs = 15000;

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

void WriteBytes(const fs::path &path, const std::string &bytes, std::ios::openmode mode) {
  std::ofstream file(path, std::ios::binary | mode);
  file << bytes;
}

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// A PNG of one colour, in memory.
std::string SolidPng(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = 255;
  }
  std::string png;
  stbi_write_png_to_func(
      [](void *context, void *data, int size) {
        static_cast<std::string *>(context)->append(static_cast<char *>(data), size);
      },
      &png, width, height, 4, pixels.data(), width * 4);
  return png;
}

// What a frame shows at (10, 10), by the nearest of the colours in play; empty when the
// frame cannot be read (still being written).
std::string CornerOf(const fs::path &frame) {
  int width = 0, height = 0, channels = 0;
  unsigned char *pixels = stbi_load(frame.string().c_str(), &width, &height, &channels, 3);
  if (!pixels || width <= 10 || height <= 10) {
    stbi_image_free(pixels);
    return "";
  }
  const unsigned char *p = pixels + (10 * static_cast<size_t>(width) + 10) * 3;
  const std::string colour = p[0] > 128 ? "red" : p[1] > 80 ? "green" : p[2] > 128 ? "blue" : "black";
  stbi_image_free(pixels);
  return colour;
}

// The corner colours of the frames written so far, a change at a time.
std::vector<std::string> Shown(const fs::path &folder) {
  std::vector<fs::path> files;
  for (const auto &entry : fs::directory_iterator(folder))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> shown;
  for (const fs::path &file : files) {
    const std::string corner = CornerOf(file);
    if (!corner.empty() && (shown.empty() || shown.back() != corner))
      shown.push_back(corner);
  }
  return shown;
}

// Polls until done() holds or kWaitMs have passed; its last answer.
template <typename Done>
bool WaitFor(Done done) {
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= due)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A run folder of the test's own with copies of the host, its library, the plugin, the
// controller where the plugin launches it, and the shaders.
class FileFollow : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = BuiltPath(KUDOVANE_E2E_RUNS) / "FileFollow";
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    fs::create_directories(folder_ / "plugins" / "ZorbanuKudovane");
    fs::create_directories(folder_ / "frames");
    const fs::path host = BuiltPath(KUDOVANE_HOST_PROGRAM);
    hostProgram_ = folder_ / host.filename();
    fs::copy_file(host, hostProgram_);
    fs::copy_file(BuiltPath(KUDOVANE_HOST_LIBRARY), folder_ / BuiltPath(KUDOVANE_HOST_LIBRARY).filename());
    fs::copy_file(BuiltPath(KUDOVANE_PLUGIN), folder_ / "plugins" / BuiltPath(KUDOVANE_PLUGIN).filename());
    fs::copy_file(BuiltPath(KUDOVANE_CONTROLLER), folder_ / "plugins" / "ZorbanuKudovane" / "Kudovane.exe");
    fs::copy(BuiltPath(KUDOVANE_SHADERS), folder_ / "shaders", fs::copy_options::recursive);
    SetEnvironment("KUDOVANE_CONTROLLER_LOG", (folder_ / "controller.log").string());
    SetEnvironment("KUDOVANE_CONTROLLER_SECONDS", "30");
  }

  // The controller the plugin launched, once it has said which process it is.
  void GuardController() {
    const std::string log = ReadFile(folder_ / "controller.log");
    const std::string marker = "serving as process ";
    const size_t at = log.find(marker);
    if (at != std::string::npos)
      controller_.Guard(static_cast<uint32_t>(std::stoul(log.substr(at + marker.size()))), "Kudovane.exe");
  }

  fs::path folder_;
  fs::path hostProgram_;
  e2e::ProcessGuard controller_;
};

TEST_F(FileFollow, PictureCompletedAfterItsCommandShowsWithoutAnotherCommand) {
  const std::string blue = SolidPng(80, 60, 0, 0, 255);
  WriteBytes(folder_ / "blue.png", blue, std::ios::trunc);
  const std::string green = SolidPng(80, 60, 0, 160, 0);
  const fs::path late = folder_ / "late.png";
  WriteBytes(late, green.substr(0, green.size() / 2), std::ios::trunc);

  Json scene = {
      {"sceneGuid", "{11111111-2222-3333-4444-555555555556}"},
      {"Item",
       {{"class", kClassName},
        {"x", 0},
        {"y", 0},
        {"cx", 160},
        {"cy", 120},
        {"data",
         {{"guid", "{66666666-7777-8888-9999-AAAAAAAAAAAB}"}, {"path", (folder_ / "blue.png").string()}}}}}};
  WriteBytes(folder_ / "scene.json", scene.dump(2), std::ios::trunc);
  // The command once the host has written its first frame, which shows blue.png.
  WriteBytes(folder_ / "commands.txt",
             "waitfile \"" + (folder_ / "frames" / "frame-00000.png").string() + "\"\nsend 5|" +
                 late.string() + "|0|0\n",
             std::ios::trunc);
  SetEnvironment("KUDOVANE_CONTROLLER_SCRIPT", (folder_ / "commands.txt").string());

  // Frames until the test has seen what it waits for; the child ends with the test.
  ChildProcess host;
  ASSERT_TRUE(host.Start(hostProgram_.u8string(),
                         {"--realtime", "--fps", "30", "--frames", "1800", "--scene", "scene.json", "--log",
                          "host.log", "--quiet", "--canvas", "320x180", "--out", "frames", "--every", "3"},
                         {folder_.u8string(), (folder_ / "host.out").u8string()}));
  const auto hostLog = [&] { return ReadFile(folder_ / "host.log"); };

  ASSERT_TRUE(WaitFor([&] {
    return Contains(hostLog(), "could not create texture '" + late.string() + "'");
  })) << hostLog()
      << ReadFile(folder_ / "controller.log");
  WriteBytes(late, green.substr(green.size() / 2), std::ios::app);

  EXPECT_TRUE(WaitFor([&] { return Contains(hostLog(), late.string() + "' changed, loading it again"); }))
      << hostLog();
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<std::string> shown = Shown(folder_ / "frames");
    return !shown.empty() && shown.back() == "green";
  }));
  host.Kill();
  GuardController();

  EXPECT_EQ(Shown(folder_ / "frames"), (std::vector<std::string>{"blue", "red", "green"})) << hostLog();
  const std::string controllerLog = ReadFile(folder_ / "controller.log");
  // One command: the picture came from the watch.
  size_t sends = 0;
  for (size_t at = controllerLog.find("send "); at != std::string::npos;
       at = controllerLog.find("send ", at + 1))
    ++sends;
  EXPECT_EQ(sends, 1u) << controllerLog;
}

}  // namespace
