#include "bench/pairs/HostGifRun.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/pairs/Fixtures.h"
#include "bench/pairs/MarkedGif.h"
#include "platform/Platform.h"
#include "tests/support/ChildProcess.h"

namespace bench {

namespace {

constexpr double kOutputSeconds = 1.0 / 60.0;
// Lateness comes in steps of a fifth of an output frame: this much over a frame is noise.
constexpr double kLatenessTolerance = 0.001;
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

// When output frame index, drawn by seconds, reaches the output.
double PresentedAt(long index, double seconds) {
  const double boundary = std::max(double(index + 1), std::ceil(seconds / kOutputSeconds - 1e-9));
  return boundary * kOutputSeconds;
}

// Late or never shown frames of one item's GIF.
long LateOfItem(const std::vector<MarkLine> &lines, const std::vector<double> &presented, int item,
                int frames, double frameSeconds, long due) {
  std::vector<double> shownAt(size_t(due), -1.0);
  double origin = 0;
  bool started = false;
  int lastMark = -1;
  long plays = 0, lastPlace = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A frame drawn before the next one reaches the output is never seen.
    if (presented[i] < 0)
      continue;
    const int mark = item < int(lines[i].marks.size()) ? lines[i].marks[size_t(item)] : -1;
    if (mark < 0 || mark >= frames || mark == lastMark)
      continue;
    if (!started) {
      origin = presented[i] - mark * frameSeconds;
      started = true;
    } else if (mark < lastMark) {
      ++plays;
    }
    lastMark = mark;
    const long place = plays * frames + mark;
    if (place <= lastPlace)
      continue;
    lastPlace = place;
    if (place < due)
      shownAt[size_t(place)] = presented[i];
  }
  long late = 0;
  for (long place = 0; place < due; ++place) {
    const double lateness = shownAt[size_t(place)] - (origin + place * frameSeconds);
    if (!started || shownAt[size_t(place)] < 0 || lateness > kOutputSeconds + kLatenessTolerance)
      ++late;
  }
  return late;
}

}  // namespace

std::vector<MarkLine> ReadMarkFile(const std::string &path) {
  std::vector<MarkLine> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    MarkLine line;
    long long micros = 0;
    if (!(fields >> line.frame >> micros))
      continue;
    line.seconds = double(micros) / 1e6;
    int mark = 0;
    while (fields >> mark)
      line.marks.push_back(mark);
    lines.push_back(line);
  }
  return lines;
}

LateCount CountLateFrames(const std::vector<MarkLine> &lines, int items, int frames, double frameSeconds,
                          double measuredSeconds) {
  std::vector<double> presented(lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    presented[i] = PresentedAt(lines[i].frame, lines[i].seconds);
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (presented[i] == presented[i + 1])
      presented[i] = -1.0;
  LateCount count;
  count.ran = true;
  const long due = std::lround(measuredSeconds / frameSeconds);
  for (int item = 0; item < items; ++item) {
    count.due += due;
    count.late += LateOfItem(lines, presented, item, frames, frameSeconds, due);
  }
  return count;
}

LateCount RunHostGifs(const std::string &gifPath, int gifs, double measuredSeconds) {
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
  if (!child.Start("/usr/bin/env",
                   {session, host, "--scene", scene, "--realtime", "--fps", "60", "--frames",
                    std::to_string(outputFrames), "--canvas", canvas, "--marks", marks, "--quiet"},
                   options)) {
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
