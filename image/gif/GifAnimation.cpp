#include "image/gif/GifAnimation.h"

#include "image/LogLines.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Stands for a bitmap wider or taller than kMaxAnimationSide: the decoder asks for one while
// it reads the file, and the loader rejects the GIF by its size before any frame is decoded,
// so a few bytes claiming a huge frame take no memory.
unsigned char oversizedBitmap;

// The heap of the GIF whose decoder runs on this thread: libnsgif's callbacks take no
// context, so each call into the decoder first names its heap for the bitmaps it makes or
// frees (one GIF at a time on a thread).
thread_local Heap bitmapHeap = Heap::kRuntime;

// An oversized side is told first, so that the file reaches the loader's dimension check
// whatever its area. Below it each side is at most 4096, so the size (at most 64 MiB) is
// exact in 32 bits. The pixels start transparent: libnsgif reports a frame that holds only
// the trailer as decoded without writing a pixel.
void *BitmapCreate(int width, int height) {
  if (unsigned(width) > kMaxAnimationSide || unsigned(height) > kMaxAnimationSide)
    return &oversizedBitmap;
  return HeapAllocateZeroed(bitmapHeap, uint32_t(width) * uint32_t(height) * 4u);
}

void BitmapDestroy(void *bitmap) {
  if (bitmap != &oversizedBitmap)
    HeapFreeZeroed(bitmapHeap, bitmap);
}

// No pixels for an oversized bitmap: the decoder then reports a memory error.
unsigned char *BitmapGetBuffer(void *bitmap) {
  return bitmap == &oversizedBitmap ? nullptr : static_cast<unsigned char *>(bitmap);
}

void BitmapSetOpaque(void *, bool) {}

bool BitmapTestOpaque(void *) {
  return false;
}

void BitmapModified(void *) {}

gif_bitmap_callback_vt bitmapCallbacks = {BitmapCreate,    BitmapDestroy,    BitmapGetBuffer,
                                          BitmapSetOpaque, BitmapTestOpaque, BitmapModified};

constexpr uint64_t kNanosecondsPerHundredth = 10000000;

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
bool FrameHasExtension(const GifAnimation &gif, unsigned frame, const unsigned char *prefix, size_t length) {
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
bool HasLoopExtension(const GifAnimation &gif) {
  for (unsigned i = 0; i < gif.FrameCount(); ++i) {
    if (FrameHasExtension(gif, i, kLoopExtension, sizeof kLoopExtension))
      return true;
  }
  return false;
}

// Without the extension a GIF plays once; with it, a count of 0 loops forever and a count
// of N repeats the animation N times after its first play, as web browsers read it.
uint32_t PlaysOf(const GifAnimation &gif) {
  const uint32_t count = uint32_t(gif.LoopCount()) & 0xFFFFu;
  // libnsgif gives 1 both without the extension and for a count of 1.
  if (count == 1 && !HasLoopExtension(gif))
    return 1;
  return count == 0 ? 0 : count + 1;
}

// A frame without a graphic control extension has a delay of 0, as web browsers read it
// (libnsgif gives it 100).
unsigned DelayOf(const GifAnimation &gif, unsigned frame) {
  if (!FrameHasExtension(gif, frame, kControlExtension, sizeof kControlExtension))
    return 0;
  return gif.FrameDelay(frame);
}

// A frame without a graphic control extension shows as a delay of 0 does.
uint64_t FrameTimeOf(const GifAnimation &gif, unsigned frame) {
  if (!gif.FrameShown(frame))
    return 0;
  return ShownFrameTime(DelayOf(gif, frame) * kNanosecondsPerHundredth);
}

}  // namespace

GifAnimation::GifAnimation(Heap heap) : heap_(heap) {
  gif_create(&state_, &bitmapCallbacks);
}

GifAnimation::~GifAnimation() {
  Release();
}

AnimationOutcome GifAnimation::Open(FileBytes bytes, const wchar_t *path, AnimationLog &log) {
  Release();
  gif_create(&state_, &bitmapCallbacks);
  frameInImage_ = -1;
  bytes_ = std::move(bytes);
  return Check(path, log);
}

AnimationOutcome GifAnimation::Check(const wchar_t *path, AnimationLog &log) {
  if (!Initialise()) {
    log.Line(GifCorruptLine(path));
    Abandon();
    return AnimationOutcome::kFailed;
  }

  if (!AnimationSizeFits(state_.width, state_.height, state_.frame_count, L"gif", path, log)) {
    Abandon();
    return AnimationOutcome::kFailed;
  }

  held_ = true;
  return state_.frame_count <= 1 ? AnimationOutcome::kSingleFrame : AnimationOutcome::kAnimated;
}

bool GifAnimation::DecodeFrame(unsigned frame) {
  bitmapHeap = heap_;
  frameInImage_ = int(frame);
  return gif_decode_frame(&state_, frame) == GIF_OK;
}

bool GifAnimation::Initialise() {
  bitmapHeap = heap_;
  gif_result result;
  do {
    result = gif_initialise(&state_, bytes_.Size(), const_cast<uint8_t *>(bytes_.Data()));
  } while (result == GIF_WORKING);
  return result == GIF_OK;
}

void GifAnimation::Release() {
  if (held_)
    Finalise();
  held_ = false;
  bytes_ = FileBytes();
}

void GifAnimation::Abandon() {
  Finalise();
  bytes_ = FileBytes();
}

void GifAnimation::Finalise() {
  bitmapHeap = heap_;
  gif_finalise(&state_);
}

std::vector<uint64_t> GifAnimation::FrameTimes() const {
  std::vector<uint64_t> times;
  times.reserve(FrameCount());
  for (unsigned i = 0; i < FrameCount(); ++i)
    times.push_back(FrameTimeOf(*this, i));
  return times;
}

uint32_t GifAnimation::Plays() const {
  return PlaysOf(*this);
}
