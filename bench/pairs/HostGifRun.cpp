#include "bench/pairs/HostGifRun.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/pairs/Fixtures.h"
#include "bench/pairs/MarkedGif.h"
#include "platform/Platform.h"
#include "tests/support/ChildProcess.h"

namespace bench {

namespace {

constexpr double kOutputSeconds = 1.0 / 60.0;
// Time for the scene to start and its first frames to show before a GIF's measured time.
constexpr double kStartSeconds = 3.0;
// Each item's place on the canvas: a twentieth of 1920x1080, ten to a row, so that drawing
// costs the host little whatever the number of GIFs.
constexpr int kItemWidth = 96;
constexpr int kItemHeight = 54;
constexpr int kItemsPerRow = 10;
// A host that takes this much longer than its frames is stuck.
constexpr int kSlackMs = 60000;

// The plugin's source class, as a scene names it.
const char kClassName[] =
    "QuendrixZorbanu\xE7\x9B\xB4\xE6\x92\xAD"
    "Kudovane\xE6\xBA\x90\xE6\x8F\x92\xE4\xBB\xB6";

// JSON text of path: backslashes and quotes escaped.
std::string Quoted(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

// A scene of gifs items showing gifPath, in rows of kItemsPerRow.
std::string SceneText(const std::string &gifPath, int gifs) {
  std::ostringstream out;
  out << "{\n";
  for (int i = 0; i < gifs; ++i) {
    out << "  \"gif" << i << "\": {\"class\": " << Quoted(kClassName)
        << ", \"x\": " << (i % kItemsPerRow) * kItemWidth << ", \"y\": " << (i / kItemsPerRow) * kItemHeight
        << ", \"cx\": " << kItemWidth << ", \"cy\": " << kItemHeight
        << ", \"data\": {\"path\": " << Quoted(gifPath) << ", \"playGif\": 1}}" << (i + 1 < gifs ? "," : "")
        << "\n";
  }
  out << "}\n";
  return out.str();
}

}  // namespace

LateCount RunHostGifs(const std::string &gifPath, int gifs, double measuredSeconds,
                      const std::string &cores) {
  LateCount count;
  const std::string name = "gif-host-" + std::to_string(gifs);
  const std::filesystem::path folder = std::filesystem::absolute(PictureFolder());
  const std::string scene = (folder / (name + ".json")).string();
  const std::string marks = (folder / (name + ".marks")).string();
  const std::string log = (folder / (name + ".log")).string();
  std::ofstream(scene) << SceneText(gifPath, gifs);
  const long outputFrames = std::lround((kStartSeconds + measuredSeconds) / kOutputSeconds);
  const int rows = (gifs + kItemsPerRow - 1) / kItemsPerRow;
  const std::string canvas =
      std::to_string(kItemsPerRow * kItemWidth) + "x" + std::to_string(rows * kItemHeight);
  // The host's blocks and lock files in a session of their own: no other host or test sees them.
  const std::string session = "KUDOVANE_SESSION=bench-gif-host-" +
                              std::to_string(platform::Native().ProcessId()) + "-" + std::to_string(gifs);
  const std::string host = std::filesystem::absolute("kudovane-host").string();
  ChildProcess child;
  ChildOptions options;
  options.outputFile = log;
  std::vector<std::string> arguments = {session,    host,         "--scene",
                                        scene,      "--realtime", "--fps",
                                        "60",       "--frames",   std::to_string(outputFrames),
                                        "--canvas", canvas,       "--marks",
                                        marks,      "--quiet"};
  std::string program = "/usr/bin/env";
  if (!cores.empty()) {
    arguments.insert(arguments.begin(), {"-c", cores, program});
    program = "/usr/bin/taskset";
  }
  if (!child.Start(program, arguments, options)) {
    count.error = "cannot start " + host;
    return count;
  }
  const int status = child.Wait(int(outputFrames * kOutputSeconds * 1000) + kSlackMs);
  if (status != 0) {
    count.error = "kudovane-host ended with status " + std::to_string(status) + ", see " + log;
    return count;
  }
  return CountLateFrames(ReadMarkFile(marks), gifs, kMarkedGifFrames, kMarkedGifFrameSeconds,
                         measuredSeconds);
}

}  // namespace bench
