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
  explicit HostBlock(size_t size) : bytes_(static_cast<uint8_t *>(Allocate(size))) {}
  ~HostBlock() { Free(bytes_); }
  HostBlock(const HostBlock &) = delete;
  HostBlock &operator=(const HostBlock &) = delete;

  // nullptr when memory ran out.
  uint8_t *Bytes() const { return bytes_; }

private:
  uint8_t *bytes_;
};

}  // namespace

bool IsGifPath(const wchar_t *path) {
  return GetPathExtension(path).CompareI(L"gif");
}

ZorbanuBitmapImage::ZorbanuBitmapImage() {}

ZorbanuBitmapImage::~ZorbanuBitmapImage() {
  Release();
}

void ZorbanuBitmapImage::SetPath(const String &path) {
  path_ = path;
}

void ZorbanuBitmapImage::SetPlayGif(bool play) {
  playGif_ = play;
}

void ZorbanuBitmapImage::Init() {
  ReleasePicture();

  if (path_.Array()[0] == 0) {
    AppWarning(L"ZorbanuBitmapImage::Init: Empty path");
    CreateErrorTexture();
    return;
  }

  if (IsGifPath(path_) && LoadGif() != GifOutcome::kSingleFrame)
    return;

  texture_ = GS->CreateTextureFromFile(path_, true);
  if (!texture_) {
    AppWarning(L"ZorbanuBitmapImage::Init: could not create texture '%s'", path_.Array());
    CreateErrorTexture();
    return;
  }
  size_ = Vect2(static_cast<float>(texture_->Width()), static_cast<float>(texture_->Height()));
}

void ZorbanuBitmapImage::Advance(float seconds) {
  if (player_.Advance(seconds))
    ShowGifFrame();
}

void ZorbanuBitmapImage::Restart() {
  if (player_.Restart())
    ShowGifFrame();
}

void ZorbanuBitmapImage::Release() {
  ReleasePicture();
}

GifOutcome ZorbanuBitmapImage::LoadGif() {
  const GifOutcome outcome = gif_.Load(path_);
  if (outcome == GifOutcome::kFailed)
    CreateErrorTexture();
  if (outcome != GifOutcome::kAnimated)
    return outcome;

  // Playing decodes every frame anyway: its load decodes frame 0 only. Otherwise the
  // texture is made of frame 0's first decode, before every frame is decoded once.
  if (playGif_) {
    player_.Start();
    texture_ = gif_.CreateFrameTexture();
  } else {
    gif_.DecodeFrame(0);
    texture_ = gif_.CreateFrameTexture();
    gif_.DecodeEveryFrame(path_);
  }
  size_ = Vect2(static_cast<float>(gif_.Width()), static_cast<float>(gif_.Height()));
  return outcome;
}

void ZorbanuBitmapImage::FrameWarning::FrameNotDecoded(unsigned frame) {
  LogUndecodedFrame(frame, path_.Array());
}

// The old texture goes first, so that no more than one is held.
void ZorbanuBitmapImage::ShowGifFrame() {
  ReleaseTexture();
  texture_ = gif_.CreateFrameTexture();
}

void ZorbanuBitmapImage::ReleasePicture() {
  loadFailed_ = false;
  player_.Stop();
  gif_.Release();
  ReleaseTexture();
}

void ZorbanuBitmapImage::ReleaseTexture() {
  if (!texture_)
    return;
  texture_->Release();
  texture_ = nullptr;
}

void ZorbanuBitmapImage::CreateErrorTexture() {
  HostBlock pixels(kErrorSide * kErrorSide * 4);
  if (pixels.Bytes()) {
    for (unsigned i = 0; i < kErrorSide * kErrorSide; ++i)
      std::memcpy(pixels.Bytes() + i * 4, kErrorPixel, 4);
    texture_ = GS->CreateTexture(kErrorSide, kErrorSide, GS_RGBX, pixels.Bytes(), false, true);
  }
  size_ = Vect2(static_cast<float>(kErrorSide), static_cast<float>(kErrorSide));
  loadFailed_ = path_.Array()[0] != 0;
}
