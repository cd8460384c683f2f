#include "image/GifImage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"

namespace {

// Largest width or height of a GIF that is turned into a texture.
constexpr unsigned kMaxGifDimension = 4096;
// Largest file the decoder reads whole: libnsgif keeps the size, and every offset into
// the bytes, in an unsigned int.
constexpr uint64_t kMaxFileSize = UINT32_MAX;

// Stands for a bitmap wider or taller than kMaxGifDimension: the decoder asks for one while
// it reads the file, and the loader rejects the GIF by its size before any frame is decoded,
// so a few bytes claiming a huge frame take no memory.
unsigned char oversizedBitmap;

// An oversized side is told first, so that the file reaches the loader's dimension check
// whatever its area. Below it each side is at most 4096, so the size (at most 64 MiB) is
// exact in 32 bits. The pixels start transparent: libnsgif reports a frame that holds only
// the trailer as decoded without writing a pixel.
void *BitmapCreate(int width, int height) {
  if (unsigned(width) > kMaxGifDimension || unsigned(height) > kMaxGifDimension)
    return &oversizedBitmap;
  const uint32_t size = uint32_t(width) * uint32_t(height) * 4u;
  void *bitmap = Allocate(size);
  if (bitmap)
    std::memset(bitmap, 0, size);
  return bitmap;
}

void BitmapDestroy(void *bitmap) {
  if (bitmap != &oversizedBitmap)
    Free(bitmap);
}

// No pixels for an oversized bitmap: the decoder then reports a memory error.
unsigned char *BitmapGetBuffer(void *bitmap) {
  return bitmap == &oversizedBitmap ? nullptr : static_cast<unsigned char *>(bitmap);
}

// The same on the C runtime's heap, for a decoder that the decode worker uses.
void *RuntimeBitmapCreate(int width, int height) {
  if (unsigned(width) > kMaxGifDimension || unsigned(height) > kMaxGifDimension)
    return &oversizedBitmap;
  return std::calloc(size_t(uint32_t(width) * uint32_t(height)), 4u);
}

void RuntimeBitmapDestroy(void *bitmap) {
  if (bitmap != &oversizedBitmap)
    std::free(bitmap);
}

void BitmapSetOpaque(void *, bool) {}

bool BitmapTestOpaque(void *) {
  return false;
}

void BitmapModified(void *) {}

std::wstring CorruptLine(const wchar_t *path) {
  return std::wstring(L"ZorbanuBitmapImage: Warning, couldn't initialise gif ") + path +
         L", it is likely corrupt";
}

std::wstring NotOpenedLine(const wchar_t *path) {
  return std::wstring(L"ZorbanuBitmapImage::Init: could not open gif file '") + path + L"'";
}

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

void HostGifLog::Warning(const std::wstring &line) {
  AppWarning(L"%s", line.c_str());
}

void HostGifLog::Line(const std::wstring &line) {
  Log(L"%s", line.c_str());
}

std::wstring UndecodedFrameLine(unsigned frame, const wchar_t *path) {
  return L"ZorbanuBitmapImage: Warning, couldn't decode frame " + std::to_wstring(int(frame)) + L" of " +
         path;
}

void LogUndecodedFrame(unsigned frame, const wchar_t *path) {
  Log(L"%s", UndecodedFrameLine(frame, path).c_str());
}

GifImage::GifImage(GifHeap heap) : heap_(heap) {
  const bool host = heap == GifHeap::kHost;
  callbacks_.bitmap_create = host ? BitmapCreate : RuntimeBitmapCreate;
  callbacks_.bitmap_destroy = host ? BitmapDestroy : RuntimeBitmapDestroy;
  callbacks_.bitmap_get_buffer = BitmapGetBuffer;
  callbacks_.bitmap_set_opaque = BitmapSetOpaque;
  callbacks_.bitmap_test_opaque = BitmapTestOpaque;
  callbacks_.bitmap_modified = BitmapModified;
  gif_create(&state_, &callbacks_);
}

GifImage::~GifImage() {
  Release();
}

void GifImage::Reset() {
  Release();
  gif_create(&state_, &callbacks_);
  framesDecoded_ = 0;
  frameInImage_ = -1;
}

GifOutcome GifImage::Load(const String &path) {
  Reset();
  HostGifLog log;

  XFile file;
  if (!file.Open(path, XFILE_READ, XFILE_OPENEXISTING)) {
    log.Warning(NotOpenedLine(path.Array()));
    return GifOutcome::kFailed;
  }
  // Refused before anything is allocated: a file the decoder cannot take whole is one it
  // cannot initialise, as with its frame limit.
  if (file.GetFileSize() > kMaxFileSize) {
    log.Line(CorruptLine(path.Array()));
    Abandon();
    return GifOutcome::kFailed;
  }
  ReadFile(file);
  return Check(path.Array(), log);
}

GifOutcome GifImage::LoadOffHost(const std::wstring &path, GifLog &log) {
  Reset();
  bool tooLarge = false;
  if (!platform::ReadRegularFile(path.c_str(), kMaxFileSize, &runtimeBytes_, &tooLarge)) {
    if (tooLarge) {
      log.Line(CorruptLine(path.c_str()));
      Abandon();
    } else {
      log.Warning(NotOpenedLine(path.c_str()));
    }
    return GifOutcome::kFailed;
  }
  fileBytes_ = runtimeBytes_.data();
  fileSize_ = unsigned(runtimeBytes_.size());
  return Check(path.c_str(), log);
}

GifOutcome GifImage::Check(const wchar_t *path, GifLog &log) {
  if (!Initialise()) {
    log.Line(CorruptLine(path));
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

  // A worker's decoder keeps a single frame's state too: its job decodes the frame from it.
  if (state_.frame_count <= 1 && heap_ == GifHeap::kHost) {
    Abandon();
    return GifOutcome::kSingleFrame;
  }
  held_ = true;
  return state_.frame_count <= 1 ? GifOutcome::kSingleFrame : GifOutcome::kAnimated;
}

bool GifImage::DecodeEveryFrame(UndecodedFrames &undecoded, const std::function<bool()> &stopped) {
  for (unsigned i = 0; i < state_.frame_count; ++i) {
    if (stopped && stopped())
      return false;
    frameInImage_ = int(i);
    if (gif_decode_frame(&state_, i) != GIF_OK)
      undecoded.FrameNotDecoded(i);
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

void GifImage::ReadFile(XFile &file) {
  const unsigned size = unsigned(file.GetFileSize());
  fileBytes_ = static_cast<unsigned char *>(Allocate(size));
  // Without the bytes the decoder is given nothing, and reports the file as corrupt.
  fileSize_ = fileBytes_ ? file.Read(fileBytes_, size) : 0;
}

bool GifImage::Initialise() {
  gif_result result;
  do {
    result = gif_initialise(&state_, fileSize_, fileBytes_);
  } while (result == GIF_WORKING);
  return result == GIF_OK;
}

void GifImage::FinaliseIfHeld() {
  if (!held_)
    return;
  gif_finalise(&state_);
  held_ = false;
}

void GifImage::Release() {
  FinaliseIfHeld();
  FreeFileBytes();
}

void GifImage::Abandon() {
  gif_finalise(&state_);
  FreeFileBytes();
}

void GifImage::FreeFileBytes() {
  if (heap_ == GifHeap::kHost)
    Free(fileBytes_);
  else
    std::vector<uint8_t>().swap(runtimeBytes_);
  fileBytes_ = nullptr;
  fileSize_ = 0;
}
