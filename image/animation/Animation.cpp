#include "image/animation/Animation.h"

#include <cstring>

#include "image/LogLines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint64_t kShortestShownDelay = 10000000;  // 10 ms
constexpr uint64_t kTimeForShortDelay = 100000000;  // 100 ms

// Copies size bytes with stores that go to memory without reading it first or filling the
// cache: a frame is read again only once it is shown, long after its copy.
void CopyPastCache(uint8_t *to, const uint8_t *from, size_t size) {
#if defined(__SSE2__)
  size_t done = 0;
  while (done < size && (reinterpret_cast<uintptr_t>(to + done) & 15) != 0) {
    to[done] = from[done];
    ++done;
  }
  for (; done + 64 <= size; done += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done + 48));
    _mm_stream_si128(reinterpret_cast<__m128i *>(to + done), a);
    _mm_stream_si128(reinterpret_cast<__m128i *>(to + done + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i *>(to + done + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i *>(to + done + 48), d);
  }
  _mm_sfence();
  std::memcpy(to + done, from + done, size - done);
#else
  std::memcpy(to, from, size);
#endif
}

}  // namespace

bool AnimationSizeFits(unsigned width, unsigned height, uint64_t frames, const wchar_t *kind,
                       const wchar_t *path, AnimationLog &log) {
  if (width > kMaxAnimationSide || height > kMaxAnimationSide) {
    log.Line(BadDimensionsLine(width, height, path));
    return false;
  }
  const uint32_t allFrames32 = width * height * uint32_t(frames) * 4u;
  const uint64_t allFrames64 = uint64_t(width) * height * frames * 4u;
  if (allFrames64 != allFrames32) {
    log.Line(OverflowLine(kind, path, allFrames64, allFrames32));
    return false;
  }
  return true;
}

uint64_t ShownFrameTime(uint64_t delay) {
  return delay <= kShortestShownDelay ? kTimeForShortDelay : delay;
}

bool Animation::DecodeEveryFrame(std::vector<unsigned> &failed, const std::function<bool()> &stopped) {
  for (unsigned i = 0; i < FrameCount(); ++i) {
    if (stopped && stopped())
      return false;
    if (!DecodeFrame(i))
      failed.push_back(i);
  }
  DecodeFrame(0);
  return true;
}

void Animation::CopyFrameImage(PixelBuffer &pixels) const {
  const size_t size = size_t(Width()) * Height() * 4;
  pixels.resize(size);
  if (FrameImage())
    CopyPastCache(pixels.data(), FrameImage(), size);
}

Texture *CreateFrameTexture(unsigned width, unsigned height, const uint8_t *pixels) {
  return GS->CreateTexture(width, height, GS_RGBA, pixels, false, false);
}

Texture *Animation::CreateFrameTexture() const {
  return ::CreateFrameTexture(Width(), Height(), FrameImage());
}
