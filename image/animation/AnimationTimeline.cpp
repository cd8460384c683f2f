#include "image/animation/AnimationTimeline.h"

#include <algorithm>

AnimationTimeline::AnimationTimeline(const Animation &animation) : plays_(animation.Plays()) {
  const std::vector<uint64_t> times = animation.FrameTimes();
  starts_.reserve(times.size() + 1);
  for (uint64_t time : times)
    starts_.push_back(starts_.back() + time);
}

// The first frame that ends after time; frames of no time end where they start.
unsigned AnimationTimeline::FrameAt(uint64_t time) const {
  const auto end = std::upper_bound(starts_.begin() + 1, starts_.end(), time);
  if (end == starts_.end())
    return FrameCount() - 1;
  return unsigned(end - (starts_.begin() + 1));
}
