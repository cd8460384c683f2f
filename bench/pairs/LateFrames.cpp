/*
 * Turns the host's mark file into a count of late frames. Each parsed line gets the time its
 * output frame is presented, and lines overtaken before that are set to -1. Each item is then
 * followed through the remaining lines, its repeating marks unrolled into one growing timeline
 * whose places are compared with their due times.
 */
#include "bench/pairs/LateFrames.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

constexpr double kOutputSeconds = 1.0 / 60.0;
// Lateness comes in steps of a fifth of an output frame: this much over a frame is noise.
constexpr double kLatenessTolerance = 0.001;

// When output frame index, drawn by seconds, reaches the output.
double PresentedAt(long index, double seconds) {
  // Frame 2 drawn by 0.060 s gives max(3, ceil(3.6)) = 4, so 4/60 s. Subtracting 1e-9 stops
  // rounding error from pushing a time on a boundary to the next one.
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
      // Dates the start back from the first mark seen: mark 2 at 1.00 s with 0.04 s frames gives
      // 0.92 s, and places 0 and 1 count as never shown.
      origin = presented[i] - mark * frameSeconds;
      started = true;
    } else if (mark < lastMark) {
      // A falling mark means a new play: with 8 frames, 7 followed by 1 is place 9, leaving place
      // 8 unshown.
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
  // Equal times come from the same whole boundary, so exact comparison works; the last line of
  // such a run keeps its time.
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

}  // namespace bench
