// A host's frame loop around one source, as a broadcast runs it: at 60 frames a second of
// real time, each frame a Tick of 1/60 s then a Render, both timed on this thread.
#pragma once

#include <chrono>
#include <cstdint>

#include "host/OBSApi.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Frame time of a 60 fps broadcast, in seconds.
constexpr double kFrameSeconds = 1.0 / 60.0;

// What one frame took and showed.
struct FrameResult {
  int64_t tickNs = 0;
  int64_t renderNs = 0;
  // The texture the Render drew last; nullptr when it drew nothing.
  const Texture *drawn = nullptr;
  // When the Render returned: the frame is on the output from then.
  Clock::time_point shownAt;
};

class PacedFrames {
public:
  // Frame 0 is due now.
  explicit PacedFrames(ImageSource *source);

  // Sleeps until the next frame is due (not at all when the loop is behind, so that it
  // catches up as a host does), then runs it.
  FrameResult Next();
  // When frame 0 was due: the start of the loop's real time.
  Clock::time_point Start() const { return start_; }

private:
  ImageSource *source_;
  Clock::time_point start_;
  int64_t frames_ = 0;
};

}  // namespace bench
