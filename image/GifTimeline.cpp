#include "image/GifTimeline.h"

#include <algorithm>

namespace {

constexpr uint64_t kNanosecondsPerHundredth = 10000000;
// A delay of 0 or 1 hundredth shows for 10 hundredths, as web browsers do; so does a frame
// without a graphic control extension, whose delay GifImage reads as 0.
constexpr unsigned kShortestDelay = 2;
constexpr unsigned kDelayForShort = 10;

uint64_t FrameTimeOf(const GifImage &gif, unsigned frame) {
  if (!gif.FrameShown(frame))
    return 0;
  const unsigned delay = gif.FrameDelay(frame);
  return uint64_t(delay < kShortestDelay ? kDelayForShort : delay) * kNanosecondsPerHundredth;
}

}  // namespace

GifTimeline::GifTimeline(const GifImage &gif) : plays_(gif.Plays()) {
  const unsigned count = gif.FrameCount();
  starts_.reserve(count + 1);
  for (unsigned i = 0; i < count; ++i)
    starts_.push_back(starts_.back() + FrameTimeOf(gif, i));
}

// The first frame that ends after time; frames of no time end where they start.
unsigned GifTimeline::FrameAt(uint64_t time) const {
  const auto end = std::upper_bound(starts_.begin() + 1, starts_.end(), time);
  if (end == starts_.end())
    return FrameCount() - 1;
  return unsigned(end - (starts_.begin() + 1));
}
