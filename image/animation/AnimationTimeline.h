// When each frame of an animation starts within one play, and how many plays there are: worked
// out once at the load, so that moving playback on costs no walk through the file.
#pragma once

#include <cstdint>
#include <vector>

#include "image/animation/Animation.h"

class AnimationTimeline {
public:
  AnimationTimeline() = default;
  // The frame times and plays of the opened animation.
  explicit AnimationTimeline(const Animation &animation);

  unsigned FrameCount() const { return unsigned(starts_.size()) - 1; }
  // How long frame stays on screen, in nanoseconds; 0 for a frame with nothing to show.
  uint64_t FrameTime(unsigned frame) const { return starts_[frame + 1] - starts_[frame]; }
  // From the start of a play to the start of frame (frame may be FrameCount()).
  uint64_t TimeBefore(unsigned frame) const { return starts_[frame]; }
  // Nanoseconds of one whole play.
  uint64_t PlayTime() const { return starts_.back(); }
  // How many times the whole animation plays; 0 for forever.
  uint32_t Plays() const { return plays_; }
  // The frame on screen at time into a play (time is less than PlayTime()).
  unsigned FrameAt(uint64_t time) const;

private:
  std::vector<uint64_t> starts_{0};  // start of each frame, then the end of the play
  uint32_t plays_ = 0;
};
