#include "image/GifTimeline.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kNanosecondsPerHundredth = 10000000;
// A delay of 0 or 1 hundredth shows for 10 hundredths, as web browsers do; so does a frame
// without a graphic control extension, whose delay DelayOf reads as 0.
constexpr unsigned kShortestDelay = 2;
constexpr unsigned kDelayForShort = 10;

// The offset just past the sub-blocks that start at offset at, ending with an empty one.
size_t SkipSubBlocks(size_t at, const unsigned char *bytes, size_t size) {
  while (at < size && bytes[at] != 0)
    at += size_t(bytes[at]) + 1;
  return at + 1;
}

constexpr unsigned char kExtensionIntroducer = 0x21;
// The graphic control extension, which holds a frame's delay.
constexpr unsigned char kControlExtension[] = {kExtensionIntroducer, 0xF9};
// The application extension libnsgif takes loop_count from, up to the count itself.
constexpr unsigned char kLoopExtension[] = {
    kExtensionIntroducer, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};

// Whether one of the extensions that begin frame starts with the length bytes of prefix,
// walked as libnsgif walks them: each is its label, then sub-blocks to an empty one.
bool FrameHasExtension(const GifImage &gif, unsigned frame, const unsigned char *prefix, size_t length) {
  const unsigned char *bytes = gif.FileData();
  const size_t size = gif.FileSize();
  size_t at = gif.FrameStart(frame);
  while (at < size && bytes[at] == kExtensionIntroducer) {
    if (size - at >= length && std::memcmp(bytes + at, prefix, length) == 0)
      return true;
    at = SkipSubBlocks(at + 2, bytes, size);
  }
  return false;
}

// Whether the file holds the looping extension, where libnsgif reads it: among the
// extensions that begin each frame.
bool HasLoopExtension(const GifImage &gif) {
  for (unsigned i = 0; i < gif.FrameCount(); ++i) {
    if (FrameHasExtension(gif, i, kLoopExtension, sizeof kLoopExtension))
      return true;
  }
  return false;
}

// Without the extension a GIF plays once; with it, a count of 0 loops forever and a count
// of N repeats the animation N times after its first play, as web browsers read it.
uint32_t PlaysOf(const GifImage &gif) {
  const uint32_t count = uint32_t(gif.LoopCount()) & 0xFFFFu;
  // libnsgif gives 1 both without the extension and for a count of 1.
  if (count == 1 && !HasLoopExtension(gif))
    return 1;
  return count == 0 ? 0 : count + 1;
}

// A frame without a graphic control extension has a delay of 0, as web browsers read it
// (libnsgif gives it 100).
unsigned DelayOf(const GifImage &gif, unsigned frame) {
  if (!FrameHasExtension(gif, frame, kControlExtension, sizeof kControlExtension))
    return 0;
  return gif.FrameDelay(frame);
}

uint64_t FrameTimeOf(const GifImage &gif, unsigned frame) {
  if (!gif.FrameShown(frame))
    return 0;
  const unsigned delay = DelayOf(gif, frame);
  return uint64_t(delay < kShortestDelay ? kDelayForShort : delay) * kNanosecondsPerHundredth;
}

}  // namespace

GifTimeline::GifTimeline(const GifImage &gif) : plays_(PlaysOf(gif)) {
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
