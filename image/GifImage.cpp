#include "image/GifImage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Largest width or height of a GIF that is turned into a texture.
constexpr unsigned kMaxGifDimension = 4096;

// Stands for a bitmap wider or taller than kMaxGifDimension: the decoder asks for one while
// it reads the file, and the loader rejects the GIF by its size before any frame is decoded,
// so a few bytes claiming a huge frame take no memory.
unsigned char oversizedBitmap;

// An oversized side is told first, so that the file reaches the loader's dimension check
// whatever its area. Below it each side is at most 4096, so the size (at most 64 MiB) is
// exact in 32 bits. The pixels start transparent: libnsgif reports a frame that holds only
// the trailer as decoded without writing a pixel. libnsgif's callbacks take no context:
// each heap has its own.
template <Heap heap>
void *BitmapCreate(int width, int height) {
  if (unsigned(width) > kMaxGifDimension || unsigned(height) > kMaxGifDimension)
    return &oversizedBitmap;
  return HeapAllocateZeroed(heap, uint32_t(width) * uint32_t(height) * 4u);
}

template <Heap heap>
void BitmapDestroy(void *bitmap) {
  if (bitmap != &oversizedBitmap)
    HeapFree(heap, bitmap);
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

std::wstring BadDimensionsLine(unsigned width, unsigned height, const wchar_t *path) {
  return L"ZorbanuBitmapImage: Warning, bad texture dimensions " + std::to_wstring(int(width)) + L" x " +
         std::to_wstring(int(height)) + L" in " + path;
}

std::wstring OverflowLine(const wchar_t *path, uint64_t allFrames64, uint32_t allFrames32) {
  return std::wstring(L"ZorbanuBitmapImage: Warning, gif ") + path +
         L" overflowed maximum pointer size and was not loaded (" +
         std::to_wstring(static_cast<unsigned long long>(allFrames64)) + L" > " +
         std::to_wstring(static_cast<unsigned>(allFrames32)) + L")";
}

}  // namespace

std::wstring UndecodedFrameLine(unsigned frame, const wchar_t *path) {
  return L"ZorbanuBitmapImage: Warning, couldn't decode frame " + std::to_wstring(int(frame)) + L" of " +
         path;
}

std::wstring GifNotOpenedLine(const wchar_t *path) {
  return std::wstring(L"ZorbanuBitmapImage::Init: could not open gif file '") + path + L"'";
}

std::wstring GifCorruptLine(const wchar_t *path) {
  return std::wstring(L"ZorbanuBitmapImage: Warning, couldn't initialise gif ") + path +
         L", it is likely corrupt";
}

GifImage::GifImage(Heap heap) : heap_(heap) {
  const bool host = heap == Heap::kHost;
  callbacks_.bitmap_create = host ? BitmapCreate<Heap::kHost> : BitmapCreate<Heap::kRuntime>;
  callbacks_.bitmap_destroy = host ? BitmapDestroy<Heap::kHost> : BitmapDestroy<Heap::kRuntime>;
  callbacks_.bitmap_get_buffer = BitmapGetBuffer;
  callbacks_.bitmap_set_opaque = BitmapSetOpaque;
  callbacks_.bitmap_test_opaque = BitmapTestOpaque;
  callbacks_.bitmap_modified = BitmapModified;
  gif_create(&state_, &callbacks_);
}

GifImage::~GifImage() {
  Release();
}

GifOutcome GifImage::Open(FileBytes bytes, const wchar_t *path, GifLog &log) {
  Release();
  gif_create(&state_, &callbacks_);
  framesDecoded_ = 0;
  frameInImage_ = -1;
  bytes_ = std::move(bytes);
  return Check(path, log);
}

GifOutcome GifImage::Check(const wchar_t *path, GifLog &log) {
  if (!Initialise()) {
    log.Line(GifCorruptLine(path));
    Abandon();
    return GifOutcome::kFailed;
  }

  const unsigned width = state_.width;
  const unsigned height = state_.height;
  if (width > kMaxGifDimension || height > kMaxGifDimension) {
    log.Line(BadDimensionsLine(width, height, path));
    Abandon();
    return GifOutcome::kFailed;
  }

  const uint32_t allFrames32 = width * height * state_.frame_count * 4u;
  const uint64_t allFrames64 = uint64_t(width) * height * state_.frame_count * 4u;
  if (allFrames64 != allFrames32) {
    log.Line(OverflowLine(path, allFrames64, allFrames32));
    Abandon();
    return GifOutcome::kFailed;
  }

  held_ = true;
  return state_.frame_count <= 1 ? GifOutcome::kSingleFrame : GifOutcome::kAnimated;
}

bool GifImage::DecodeEveryFrame(std::vector<unsigned> &failed, const std::function<bool()> &stopped) {
  for (unsigned i = 0; i < state_.frame_count; ++i) {
    if (stopped && stopped())
      return false;
    frameInImage_ = int(i);
    if (gif_decode_frame(&state_, i) != GIF_OK)
      failed.push_back(i);
  }
  gif_decode_frame(&state_, 0);
  frameInImage_ = 0;
  return true;
}

bool GifImage::DecodeFrame(unsigned frame) {
  ++framesDecoded_;
  frameInImage_ = int(frame);
  return gif_decode_frame(&state_, frame) == GIF_OK;
}

Texture *GifImage::CreateFrameTexture() const {
  return GS->CreateTexture(state_.width, state_.height, GS_RGBA, state_.frame_image, false, false);
}

void GifImage::CopyFrameImage(std::vector<uint8_t> &pixels) const {
  const size_t size = size_t(state_.width) * state_.height * 4;
  pixels.resize(size);
  if (state_.frame_image)
    std::memcpy(pixels.data(), state_.frame_image, size);
}

bool GifImage::Initialise() {
  gif_result result;
  do {
    result = gif_initialise(&state_, bytes_.Size(), const_cast<uint8_t *>(bytes_.Data()));
  } while (result == GIF_WORKING);
  return result == GIF_OK;
}

void GifImage::Release() {
  if (held_)
    gif_finalise(&state_);
  held_ = false;
  bytes_ = FileBytes();
}

void GifImage::Abandon() {
  gif_finalise(&state_);
  bytes_ = FileBytes();
}
