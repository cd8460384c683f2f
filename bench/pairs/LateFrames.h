// Frames of GIFs a host showed late or never, from the frame marks it read back after each
// of its output frames at 60 fps.
#pragma once

#include <string>
#include <vector>

namespace bench {

// The frames of one run, over all its GIFs.
struct LateCount {
  long due = 0;   // frames due within the measured time, over all GIFs
  long late = 0;  // of those, frames shown more than one output frame late, or never
  bool ran = false;
  std::string error;  // why the host did not run, when it did not

  double Fraction() const { return due > 0 ? double(late) / double(due) : 1.0; }
};

// One line of the host's frame mark file.
struct MarkLine {
  long frame = 0;
  double seconds = 0;      // from the run's start to the end of the frame's drawing
  std::vector<int> marks;  // one per item, -1 where none shows
};

// Reads the host's frame mark file; lines it cannot read are left out.
std::vector<MarkLine> ReadMarkFile(const std::string &path);

// Counts frames shown late or never, for items GIFs of frames frames at frameSeconds each,
// over measuredSeconds of each GIF's own timeline. Output frame i is presented at the first
// 60 fps frame boundary after it was drawn, and no earlier than boundary i + 1, as a host's
// output shows a frame once it is drawn. A GIF's timeline starts when its first mark is
// presented; its frame p is due p × frameSeconds later and late when presented more than one
// output frame after that, or never presented (skipped, or due after the run ended).
LateCount CountLateFrames(const std::vector<MarkLine> &lines, int items, int frames, double frameSeconds,
                          double measuredSeconds);

}  // namespace bench
