#include "image/ZorbanuBitmapImage.h"

#include <cstdint>
#include <cstring>

namespace {

// The error texture: 32 by 32 pixels of the bytes FF 00 00 FF.
constexpr unsigned kErrorSide = 32;
constexpr uint8_t kErrorPixel[4] = {0xFF, 0x00, 0x00, 0xFF};

// A block from MainAllocator, given back when the holder goes.
class HostBlock {
public:
  explicit HostBlock(size_t size) : bytes(static_cast<uint8_t *>(Allocate(size))) {}
  ~HostBlock() { Free(bytes); }
  HostBlock(const HostBlock &) = delete;
  HostBlock &operator=(const HostBlock &) = delete;

  uint8_t *bytes;
};

}  // namespace

bool IsGifPath(const wchar_t *path) {
  return GetPathExtension(path).CompareI(L"gif");
}

ZorbanuBitmapImage::ZorbanuBitmapImage() {}

ZorbanuBitmapImage::~ZorbanuBitmapImage() {
  Release();
}

void ZorbanuBitmapImage::SetPath(const String &newPath) {
  path = newPath;
}

void ZorbanuBitmapImage::Init() {
  ReleasePicture();

  if (path.Array()[0] == 0) {
    AppWarning(L"ZorbanuBitmapImage::Init: Empty path");
    CreateErrorTexture();
    return;
  }

  if (IsGifPath(path) && LoadGif() != GifLoad::kSingleFrame)
    return;

  texture = GS->CreateTextureFromFile(path, true);
  if (!texture) {
    AppWarning(L"ZorbanuBitmapImage::Init: could not create texture '%s'", path.Array());
    CreateErrorTexture();
    return;
  }
  size = Vect2(static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
}

void ZorbanuBitmapImage::Release() {
  ReleasePicture();
}

ZorbanuBitmapImage::GifLoad ZorbanuBitmapImage::LoadGif() {
  const GifResult result = gif.Load(path);
  switch (result.outcome) {
    case GifOutcome::Failed:
      CreateErrorTexture();
      return GifLoad::kFailed;
    case GifOutcome::Animated:
      texture = result.texture;
      size = Vect2(result.width, result.height);
      return GifLoad::kAnimated;
    case GifOutcome::SingleFrame:
      break;
  }
  return GifLoad::kSingleFrame;
}

void ZorbanuBitmapImage::ReleasePicture() {
  loadFailed = false;
  gif.Release();
  if (texture) {
    texture->Release();
    texture = nullptr;
  }
}

void ZorbanuBitmapImage::CreateErrorTexture() {
  HostBlock pixels(kErrorSide * kErrorSide * 4);
  if (pixels.bytes) {
    for (unsigned i = 0; i < kErrorSide * kErrorSide; ++i)
      std::memcpy(pixels.bytes + i * 4, kErrorPixel, 4);
    texture = GS->CreateTexture(kErrorSide, kErrorSide, GS_RGBX, pixels.bytes, false, true);
  }
  size = Vect2(static_cast<float>(kErrorSide), static_cast<float>(kErrorSide));
  loadFailed = path.Array()[0] != 0;
}
