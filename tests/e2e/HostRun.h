// What the end-to-end tests share: paths from the build, files, the colours of the pictures
// and the frames the host writes, and a fixture that lays out a run folder of the test's own
// with the host, its library, the plugin, the controller and the shaders.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Processes.h"

namespace e2e {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The class name of the plugin's source in a scene.
inline constexpr char kClassName[] =
    "QuendrixZorbanu\xE7\x9B\xB4\xE6\x92\xAD"
    "Kudovane\xE6\xBA\x90\xE6\x8F\x92\xE4\xBB\xB6";

// A path from the build, as this program sees it: under Wine a Linux path is on drive Z:.
fs::path BuiltPath(const std::string &path);

std::string ReadFile(const fs::path &path);
void WriteFile(const fs::path &path, const std::string &content);
void AppendFile(const fs::path &path, const std::string &content);

// A scene (identified by sceneGuid) whose one item shows the plugin's source at (0, 0) at cx
// by cy, with data as its "data" element.
Json OneItemScene(const std::string &sceneGuid, int cx, int cy, const Json &data);

bool Contains(const std::string &text, const std::string &part);
size_t CountOf(const std::string &text, const std::string &part);

// Polls every 20 ms until done() holds or timeoutMs have passed; whether it held.
template <typename Done>
bool WaitFor(int timeoutMs, Done done) {
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= due)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Colours the pictures and the host use, and the nearest of them to a pixel.
enum class Colour { kBlack, kGreen, kBlue, kRed };

const char *Name(Colour colour);
std::ostream &operator<<(std::ostream &out, Colour colour);
Colour Nearest(const uint8_t *rgb);

// An opaque PNG of one of the colours, in memory; empty when it cannot be encoded.
std::string SolidPng(int width, int height, Colour colour);
// An opaque PNG of a gradient around green with a grain of noise, which makes decoding it
// real work, as a photograph's; empty when it cannot be encoded.
std::string NoisyGradientPng(int width, int height);

// A frame the host wrote.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  Colour At(int x, int y) const { return Nearest(&rgba[(static_cast<size_t>(y) * width + x) * 4]); }
};

// False when the file cannot be read as a picture (for instance while it is still written).
bool LoadFrame(const fs::path &path, Frame *frame);

// The files in folder, in name order: the host's frames in the order it wrote them.
std::vector<fs::path> SortedFiles(const fs::path &folder);

// The colours at (10, 10) of the frames written so far in folder, a change at a time; a frame
// that cannot be read yet (still being written) is passed over.
std::vector<Colour> Shown(const fs::path &folder);

// A run folder of the test's own, named after the test: copies of the host, its library, the
// plugin, the controller where the plugin launches it, and the shaders. The environment
// tells a launched controller where to log, that it plays no script, and to end on its own
// after a while. The controller the plugin launched is ended with the test, however it ends.
class HostRun : public ::testing::Test {
protected:
  void SetUp() override;
  // A controller that has started but not yet printed its process id gets a moment to do so.
  void TearDown() override;

  // Waits until the controller's log holds text; then guards the controller it names.
  bool WaitForController(const std::string &text);
  std::string ControllerLog() const { return ReadFile(folder_ / "controller.log"); }
  // Ends the controller the log names, if it still runs, and waits until it is gone.
  void EndController();

  fs::path folder_;
  fs::path hostProgram_;

private:
  // Takes the process id the controller prints when it starts serving.
  void GuardController(const std::string &log);

  e2e::ProcessGuard controller_;
};

}  // namespace e2e
