#include "image/GifImage.h"

#include <cstdint>

namespace {

// Largest width or height of a GIF that is turned into a texture.
constexpr unsigned kMaxGifDimension = 4096;

// Stands for a bitmap wider or taller than kMaxGifDimension: the decoder asks for one while
// it reads the file, and the loader rejects the GIF by its size before any frame is decoded,
// so a few bytes claiming a huge frame take no memory.
unsigned char oversizedBitmap;

// The size is computed in 64 bits: a crafted file can ask for one that wraps in 32 bits
// and would get a block far smaller than the decoder then fills.
void *BitmapCreate(int width, int height) {
  const uint64_t size = uint64_t(uint32_t(width)) * uint64_t(uint32_t(height)) * 4;
  if (size > UINT32_MAX)
    return nullptr;
  if (unsigned(width) > kMaxGifDimension || unsigned(height) > kMaxGifDimension)
    return &oversizedBitmap;
  return Allocate(size_t(size));
}

void BitmapDestroy(void *bitmap) {
  if (bitmap != &oversizedBitmap)
    Free(bitmap);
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

}  // namespace

GifImage::GifImage() {
  callbacks_.bitmap_create = BitmapCreate;
  callbacks_.bitmap_destroy = BitmapDestroy;
  callbacks_.bitmap_get_buffer = BitmapGetBuffer;
  callbacks_.bitmap_set_opaque = BitmapSetOpaque;
  callbacks_.bitmap_test_opaque = BitmapTestOpaque;
  callbacks_.bitmap_modified = BitmapModified;
  gif_create(&state_, &callbacks_);
}

GifImage::~GifImage() {
  Release();
}

GifResult GifImage::Load(const String &path) {
  GifResult load;
  Release();
  gif_create(&state_, &callbacks_);

  unsigned size = 0;
  if (!ReadFile(path, &size))
    return load;

  if (!Initialise(size)) {
    Log(L"ZorbanuBitmapImage: Warning, couldn't initialise gif %s, it is likely corrupt", path.Array());
    Abandon();
    return load;
  }

  const unsigned width = state_.width;
  const unsigned height = state_.height;
  if (width > kMaxGifDimension || height > kMaxGifDimension) {
    Log(L"ZorbanuBitmapImage: Warning, bad texture dimensions %d x %d in %s", int(width), int(height),
        path.Array());
    Abandon();
    return load;
  }

  const uint32_t allFrames32 = width * height * state_.frame_count * 4u;
  const uint64_t allFrames64 = uint64_t(width) * height * state_.frame_count * 4u;
  if (allFrames64 != allFrames32) {
    Log(L"ZorbanuBitmapImage: Warning, gif %s overflowed maximum pointer size and was not loaded (%llu > %u)",
        path.Array(), static_cast<unsigned long long>(allFrames64), static_cast<unsigned>(allFrames32));
    Abandon();
    return load;
  }

  if (state_.frame_count <= 1) {
    Abandon();
    load.outcome = GifOutcome::SingleFrame;
    return load;
  }

  animated_ = true;
  gif_decode_frame(&state_, 0);
  load.texture = GS->CreateTexture(width, height, GS_RGBA, state_.frame_image, false, false);
  DecodeAllFrames(path);
  load.width = float(width);
  load.height = float(height);
  load.outcome = GifOutcome::Animated;
  return load;
}

bool GifImage::ReadFile(const String &path, unsigned *size) {
  XFile file;
  if (!file.Open(path, XFILE_READ, XFILE_OPENEXISTING)) {
    AppWarning(L"ZorbanuBitmapImage::Init: could not open gif file '%s'", path.Array());
    return false;
  }
  const unsigned fileSize = unsigned(file.GetFileSize());
  fileBytes_ = static_cast<unsigned char *>(Allocate(fileSize));
  // Without the bytes the decoder is given nothing, and reports the file as corrupt.
  *size = fileBytes_ ? file.Read(fileBytes_, fileSize) : 0;
  return true;
}

bool GifImage::Initialise(unsigned size) {
  gif_result result;
  do {
    result = gif_initialise(&state_, size, fileBytes_);
  } while (result == GIF_WORKING);
  return result == GIF_OK;
}

void GifImage::DecodeAllFrames(const String &path) {
  for (unsigned i = 0; i < state_.frame_count; ++i) {
    if (gif_decode_frame(&state_, i) != GIF_OK)
      Log(L"ZorbanuBitmapImage: Warning, couldn't decode frame %d of %s", int(i), path.Array());
  }
  gif_decode_frame(&state_, 0);
}

void GifImage::FinaliseIfAnimated() {
  if (!animated_)
    return;
  gif_finalise(&state_);
  animated_ = false;
}

void GifImage::Release() {
  FinaliseIfAnimated();
  FreeFileBytes();
}

void GifImage::Abandon() {
  gif_finalise(&state_);
  FreeFileBytes();
}

void GifImage::FreeFileBytes() {
  Free(fileBytes_);
  fileBytes_ = nullptr;
}
