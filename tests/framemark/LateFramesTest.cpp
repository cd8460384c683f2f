// The benchmarks' count of GIF frames shown late or never, from the frame marks a host read
// after each 60 fps output frame: a table of timelines, each a player that keeps to its
// frames' times but for one change.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "bench/pairs/LateFrames.h"

namespace {

using bench::MarkLine;

constexpr double kOutput = 1.0 / 60.0;
// A GIF of 5 frames at 4 hundredths, measured over two plays: 10 frames due.
constexpr int kFrames = 5;
constexpr double kFrameSeconds = 0.04;
constexpr double kMeasured = 0.4;
// The player shows its first frame in this output frame.
constexpr int kFirstShown = 3;
constexpr int kOutputs = 30;

// The place on the GIF's timeline a player on time shows in output frame i: the first output
// frame at or after each frame's due time shows it.
long OnTimePlace(int i) {
  return long(std::floor((i - kFirstShown) * kOutput / kFrameSeconds + 1e-9));
}

// The output frame that first shows place.
int FirstShowing(long place) {
  int i = kFirstShown;
  while (OnTimePlace(i) < place)
    ++i;
  return i;
}

// Frames drawn 2 ms after they were due, one item showing the frame of a player on time.
std::vector<MarkLine> OnTime() {
  std::vector<MarkLine> lines;
  for (int i = 0; i < kOutputs; ++i) {
    MarkLine line;
    line.frame = i;
    line.seconds = i * kOutput + 0.002;
    line.marks = {i < kFirstShown ? -1 : int(OnTimePlace(i) % kFrames)};
    lines.push_back(line);
  }
  return lines;
}

// The output frame that would first show place shows the frame before it instead.
void Hold(std::vector<MarkLine> &lines, long place) {
  lines[size_t(FirstShowing(place))].marks[0] = int((place - 1) % kFrames);
}

struct LateCase {
  const char *name;
  void (*change)(std::vector<MarkLine> &lines);
  long late;
};

void PrintTo(const LateCase &c, std::ostream *out) {
  *out << c.name;
}

class LateFrames : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateFrames, CountsFramesShownLateOrNever) {
  std::vector<MarkLine> lines = OnTime();
  GetParam().change(lines);
  const bench::LateCount count = bench::CountLateFrames(lines, 1, kFrames, kFrameSeconds, kMeasured);
  EXPECT_EQ(count.due, 10);
  EXPECT_EQ(count.late, GetParam().late);
}

INSTANTIATE_TEST_SUITE_P(
    Timelines, LateFrames,
    ::testing::Values(
        LateCase{"OnTime", [](std::vector<MarkLine> &) {}, 0},
        // Frame 3 is due 0.2 of an output frame before the one that shows it: one frame more
        // and it shows 1.2 frames late.
        LateCase{"HeldOneOutputFrame", [](std::vector<MarkLine> &lines) { Hold(lines, 3); }, 1},
        // Frame 5 is due at an output frame's start: one frame more is exactly one frame late.
        LateCase{"HeldOneFrameFromItsDueStart", [](std::vector<MarkLine> &lines) { Hold(lines, 5); }, 0},
        // Frame 7 of the second play (place 7) never shows: the player goes from 6 to 8.
        LateCase{"SkippedInTheSecondPlay",
                 [](std::vector<MarkLine> &lines) {
                   for (int i = FirstShowing(7); i < FirstShowing(8); ++i)
                     lines[size_t(i)].marks[0] = 6 % kFrames;
                 },
                 1},
        // The output frame that first shows frame 3 ends its drawing past the next boundary,
        // and the one after it reaches the output at the same boundary and covers it.
        LateCase{
            "HostFrameDrawnLate",
            [](std::vector<MarkLine> &lines) { lines[size_t(FirstShowing(3))].seconds += 1.5 * kOutput; }, 1},
        // A source that shows nothing: every frame due is never shown.
        LateCase{"NoMark",
                 [](std::vector<MarkLine> &lines) {
                   for (MarkLine &line : lines)
                     line.marks[0] = -1;
                 },
                 10},
        // The run ends before the last two frames are due.
        LateCase{"RunEndsEarly", [](std::vector<MarkLine> &lines) { lines.resize(size_t(FirstShowing(8))); },
                 2}),
    [](const ::testing::TestParamInfo<LateCase> &info) { return std::string(info.param.name); });

}  // namespace
