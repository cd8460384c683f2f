#include "image/ZorbanuBitmapImage.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "image/LogLines.h"
#include "image/PictureKind.h"
#include "image/PictureLoadJob.h"
#include "image/worker/DecodeWorker.h"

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

// A GIF's memory: the host's for a GIF used only on the calling thread, else the runtime's,
// since the worker decodes its frames or frees it. Other decoders take the runtime's.
Heap HeapHere(PictureKind kind, const LoadOptions &options) {
  const bool framesOnWorker = options.playAnimation && options.frames == RunsOn::kWorker;
  return kind == PictureKind::kGif && !framesOnWorker ? Heap::kHost : Heap::kRuntime;
}

}  // namespace

ZorbanuBitmapImage::ZorbanuBitmapImage() {}

ZorbanuBitmapImage::~ZorbanuBitmapImage() {
  Release();
}

bool ZorbanuBitmapImage::Load(const String &path, const LoadOptions &options) {
  CancelLoad();
  path_ = path;
  options_ = options;
  try {
    if (options.load == RunsOn::kWorker && path_.Array()[0] != 0 && StartOnWorker())
      return false;
    LoadHere();
  } catch (const std::bad_alloc &) {
    EndOutOfMemory();
  }
  return true;
}

// The current picture goes before the new one loads, so that no more than one is held.
void ZorbanuBitmapImage::LoadHere() {
  CancelLoad();
  ReleasePicture();
  const PictureKind kind = PictureKindOf(path_);
  std::shared_ptr<PictureLoadJob> job = MakeLoadJob(kind, LoadSite::CallingThread(HeapHere(kind, options_)));
  job->RunHere();
  ShowLoaded(*job, RunsOn::kCallingThread);
}

std::shared_ptr<PictureLoadJob> ZorbanuBitmapImage::MakeLoadJob(PictureKind kind, LoadSite site) const {
  return std::make_shared<PictureLoadJob>(this, std::wstring(path_.Array()), kind, options_.playAnimation,
                                          std::move(site));
}

// A worker stopped with the module (or no thread to be had) refuses the load.
bool ZorbanuBitmapImage::StartOnWorker() {
  loading_ = MakeLoadJob(PictureKindOf(path_), LoadSite::Worker());
  if (ModuleDecodeWorker().Post(loading_))
    return true;
  loading_.reset();
  return false;
}

bool ZorbanuBitmapImage::FinishLoad() {
  if (!loading_)
    return false;
  try {
    return ShowFinishedLoad();
  } catch (const std::bad_alloc &) {
    EndOutOfMemory();
    return true;
  }
}

bool ZorbanuBitmapImage::ShowFinishedLoad() {
  // Only the worker's Stop cancels a load this image still holds: this thread loads instead.
  if (loading_->Cancelled()) {
    loading_.reset();
    LoadHere();
    return true;
  }
  if (!loading_->Done())
    return false;
  std::shared_ptr<PictureLoadJob> job = std::move(loading_);
  std::shared_ptr<const void> previous = player_.StopAndTakeWorkerMemory();
  // The old texture goes at the next Tick: this one only makes the new texture.
  retired_.Retire(std::exchange(texture_, nullptr));
  ReleasePicture();
  ShowLoaded(*job, RunsOn::kWorker);
  // Once the texture is made: freeing on the worker while this thread faults in the
  // texture's fresh pages would make them wait on each other.
  RetiredPicture::FreeOnWorker(std::move(previous));
  RetiredPicture::FreeOnWorker(std::move(job));
  return true;
}

void ZorbanuBitmapImage::ReleaseRetired() {
  retired_.ReleaseRetired();
}

void ZorbanuBitmapImage::Advance(float seconds) {
  if (player_.Advance(seconds))
    ShowPlayerFrame();
}

void ZorbanuBitmapImage::Restart() {
  if (player_.Restart())
    ShowPlayerFrame();
}

void ZorbanuBitmapImage::Release() {
  CancelLoad();
  ReleasePicture();
  retired_.ReleaseRetired();
}

void ZorbanuBitmapImage::LoadWithHost() {
  texture_ = GS->CreateTextureFromFile(path_, true);
  if (!texture_) {
    AppWarning(L"%s", NoTextureLine(path_.Array()).c_str());
    CreateErrorTexture();
    return;
  }
  size_ = Vect2(static_cast<float>(texture_->Width()), static_cast<float>(texture_->Height()));
}

// A failure's lines come before its error texture, the undecoded frames of an animation
// that does not play after its texture.
void ZorbanuBitmapImage::ShowLoaded(PictureLoadJob &job, RunsOn ranOn) {
  switch (job.result) {
    case PictureLoadJob::Result::kFailed:
      job.FlushLog();
      CreateErrorTexture();
      return;
    case PictureLoadJob::Result::kNotDecoded:
      job.FlushLog();
      LoadWithHost();
      return;
    case PictureLoadJob::Result::kStill:
      ShowDecodedStill(job);
      return;
    case PictureLoadJob::Result::kAnimated:
      ShowLoadedAnimation(job, ranOn);
      return;
  }
}

// Made as the host's file loader makes it, mipmaps built; the pixels go with the job. A
// damaged animation's warning comes first, as before the host's loader.
void ZorbanuBitmapImage::ShowDecodedStill(PictureLoadJob &job) {
  job.FlushLog();
  const DecodedImage &still = job.still;
  texture_ = GS->CreateTexture(still.width, still.height, GS_RGBA, still.pixels.data(), true, true);
  if (!texture_) {
    LoadWithHost();
    return;
  }
  size_ = Vect2(static_cast<float>(still.width), static_cast<float>(still.height));
}

void ZorbanuBitmapImage::ShowLoadedAnimation(PictureLoadJob &job, RunsOn ranOn) {
  Animation &animation = *job.animation;
  size_ = Vect2(static_cast<float>(animation.Width()), static_cast<float>(animation.Height()));
  if (!job.PlaysAnimation()) {
    ShowFrame(animation.Width(), animation.Height(), job.firstFrame.data());
    // An animation loaded here stays held while it shows; the worker's goes with its job.
    if (ranOn == RunsOn::kCallingThread)
      shownAnimation_ = job.animation;
    job.FlushLog();
    return;
  }
  frameWarning_.Playing(path_);
  // Frame 0's failure is told before its texture. Once its texture is made, the frames ahead
  // start decoding: at a scene's start several animations' first frames are due at once.
  player_.Start(job.animation, std::move(job.timeline), job.firstFrameDecoded, options_.frames);
  ShowFrame(animation.Width(), animation.Height(), animation.FrameImage());
  player_.Shown();
  job.FlushLog();
}

void ZorbanuBitmapImage::FrameWarning::FrameNotDecoded(unsigned frame) {
  Log(L"%s", UndecodedFrameLine(frame, path_.Array()).c_str());
}

void ZorbanuBitmapImage::ShowPlayerFrame() {
  ShowFrame(player_.Width(), player_.Height(), player_.Frame());
  player_.Shown();
}

// The old texture goes first, so that no more than one is held.
void ZorbanuBitmapImage::ShowFrame(unsigned width, unsigned height, const uint8_t *pixels) {
  ReleaseTexture();
  texture_ = CreateFrameTexture(width, height, pixels);
}

// Whatever part of the picture was made goes; the error texture shows in its place.
void ZorbanuBitmapImage::EndOutOfMemory() {
  CancelLoad();
  ReleasePicture();
  AppWarning(L"%s", OutOfMemoryLine(path_.Array()).c_str());
  CreateErrorTexture();
}

void ZorbanuBitmapImage::CancelLoad() {
  if (!loading_)
    return;
  loading_->Cancel();
  loading_.reset();
}

void ZorbanuBitmapImage::ReleasePicture() {
  loadFailed_ = false;
  player_.Stop();
  shownAnimation_.reset();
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
