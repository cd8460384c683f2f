#include "image/PictureLoadJob.h"

#include "image/LogLines.h"

#include "image/apng/ApngAnimation.h"
#include "image/memory/FileBytes.h"
#include "image/webp/WebpAnimation.h"

PictureLoadJob::PictureLoadJob(const void *loader, std::wstring path, PictureKind kind, bool plays,
                               LoadSite site)
    : DecodeJob(loader), path_(std::move(path)), kind_(kind), plays_(plays), site_(std::move(site)) {}

// Empty path, the host loader's stills, one read, then the decoder the kind and bytes choose.
void PictureLoadJob::Run() {
  result = Result::kFailed;
  if (path_.empty()) {
    WarnLater(EmptyPathLine());
    return;
  }
  if (LeftToHostLoader()) {
    result = Result::kNotDecoded;
    return;
  }
  FileBytes bytes;
  const FileRead read = site_.reader.Read(path_.c_str(), MaxFileSize(), &bytes);
  if (read != FileRead::kRead) {
    KeepReadFailure(read);
    return;
  }
  LoadBytes(std::move(bytes));
}

void PictureLoadJob::RunFailed() {
  result = Result::kFailed;
  still = DecodedImage();
  animation.reset();
  PixelBuffer().swap(firstFrame);
  WarnLater(OutOfMemoryLine(path_.c_str()));
}

// Where the host's loader reads stills, only a PNG's chunk headers are looked at, and only an
// animated one is read whole.
bool PictureLoadJob::LeftToHostLoader() const {
  if (site_.decodesStills || kind_ == PictureKind::kGif || kind_ == PictureKind::kWebp)
    return false;
  return kind_ != PictureKind::kPng || !PngFileIsAnimated(path_.c_str());
}

uint64_t PictureLoadJob::MaxFileSize() const {
  if (kind_ == PictureKind::kGif)
    return kMaxGifFileSize;
  return kind_ == PictureKind::kWebp ? kMaxWebpFileSize : kMaxStillFileSize;
}

// A GIF too large to be read whole is one its decoder could not initialise. The host cannot
// read WebP: one that cannot be read is told as its loader tells one. Any other goes to the
// host's loader, which tells why.
void PictureLoadJob::KeepReadFailure(FileRead read) {
  if (kind_ == PictureKind::kGif && read == FileRead::kNotOpened)
    WarnLater(GifNotOpenedLine(path_.c_str()));
  else if (kind_ == PictureKind::kGif)
    LogLater(GifCorruptLine(path_.c_str()));
  else if (kind_ == PictureKind::kWebp)
    WarnLater(NoTextureLine(path_.c_str()));
  else
    result = Result::kNotDecoded;
}

// An animated PNG plays, named as a PNG, as in the host's call; any other file is a still
// picture, whose decoder its bytes choose.
void PictureLoadJob::LoadBytes(FileBytes bytes) {
  if (kind_ == PictureKind::kGif)
    LoadAnimation(std::make_shared<GifAnimation>(site_.reader.Memory()), std::move(bytes));
  else if (kind_ == PictureKind::kWebp)
    LoadWebp(std::move(bytes));
  else if (kind_ == PictureKind::kPng && IsAnimatedPng(bytes.Data(), bytes.Size()))
    LoadAnimation(std::make_shared<ApngAnimation>(), std::move(bytes));
  else
    DecodeStillBytes(bytes);
}

// A still WebP goes to libwebp's still decoder, refused as the animation decoder refuses
// one; an animation, or a file whose structure does not read, to the animation decoder.
void PictureLoadJob::LoadWebp(FileBytes bytes) {
  WebpStillSize size;
  if (!ReadWebpStill(bytes.Data(), bytes.Size(), &size)) {
    LoadAnimation(std::make_shared<WebpAnimation>(), std::move(bytes));
    return;
  }
  if (!AnimationSizeFits(size.width, size.height, 1, L"webp", path_.c_str(), *this))
    return;
  if (!DecodeWebpStill(bytes.Data(), bytes.Size(), size, &still)) {
    WarnLater(NoTextureLine(path_.c_str()));
    return;
  }
  result = Result::kStill;
}

void PictureLoadJob::LoadAnimation(std::shared_ptr<Animation> opened, FileBytes bytes) {
  switch (opened->Open(std::move(bytes), path_.c_str(), *this)) {
    case AnimationOutcome::kFailed:
      return;
    case AnimationOutcome::kAnimated:
      KeepAnimated(std::move(opened));
      return;
    case AnimationOutcome::kSingleFrame:
      KeepSingleFrame(*opened);
      return;
  }
}

// Not playing, the texture shows frame 0's first decode, made before every frame is
// decoded once and its failures told.
void PictureLoadJob::KeepAnimated(std::shared_ptr<Animation> opened) {
  const auto cancelled = [this] { return Cancelled(); };
  if (plays_) {
    firstFrameDecoded = opened->DecodeFirstFrame(cancelled);
    timeline = AnimationTimeline(*opened);
  } else {
    opened->DecodeFirstFrame(cancelled);
    opened->CopyFrameImage(firstFrame);
    std::vector<unsigned> failed;
    // A superseded load stops at its next frame.
    opened->DecodeEveryFrame(failed, cancelled);
    for (unsigned frame : failed)
      LogLater(UndecodedFrameLine(frame, path_.c_str()));
  }
  animation = std::move(opened);
  result = Result::kAnimated;
}

// A one-frame GIF goes to the host's loader on the calling thread, as does a GIF or PNG
// whose frame does not decode. A one-frame WebP animation is its frame on either thread: only its
// decoder reads it. So is an animated PNG that does not play (damaged, it shows its default
// image): the host's loader would refuse one cut before its end, whose image data is whole.
void PictureLoadJob::KeepSingleFrame(Animation &single) {
  const auto cancelled = [this] { return Cancelled(); };
  if (kind_ == PictureKind::kWebp) {
    if (!single.DecodeFirstFrame(cancelled)) {
      WarnLater(NoTextureLine(path_.c_str()));
      return;
    }
    KeepFirstFrame(single);
    return;
  }
  const bool hostReads = kind_ == PictureKind::kGif && !site_.decodesStills;
  if (hostReads || single.FrameCount() == 0 || !single.DecodeFirstFrame(cancelled)) {
    single.Release();
    result = Result::kNotDecoded;
    return;
  }
  KeepFirstFrame(single);
}

void PictureLoadJob::KeepFirstFrame(Animation &single) {
  try {
    single.CopyFrameImage(still.pixels);
  } catch (const std::bad_alloc &) {
    still = DecodedImage();
    result = Result::kFailed;
    WarnLater(NoTextureLine(path_.c_str()));
    return;
  }
  still.width = single.Width();
  still.height = single.Height();
  result = Result::kStill;
}

// The file changed since the look, or the host's loader takes stills here.
void PictureLoadJob::DecodeStillBytes(FileBytes &bytes) {
  if (!site_.decodesStills) {
    result = Result::kNotDecoded;
    return;
  }
  KeepStillOutcome(DecodeStill(
      bytes.Data(), bytes.Size(), [this] { return Cancelled(); }, &still));
}

void PictureLoadJob::KeepStillOutcome(StillOutcome outcome) {
  switch (outcome) {
    case StillOutcome::kDecoded:
      result = Result::kStill;
      return;
    case StillOutcome::kNotMine:
      result = Result::kNotDecoded;
      return;
    case StillOutcome::kStopped:
      result = Result::kFailed;
      return;
    case StillOutcome::kFailed:
      result = Result::kFailed;
      WarnLater(NoTextureLine(path_.c_str()));
      return;
  }
}
