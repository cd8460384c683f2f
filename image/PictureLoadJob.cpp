#include "image/PictureLoadJob.h"

#include "image/LogLines.h"
#include "image/apng/ApngAnimation.h"
#include "image/memory/FileBytes.h"
#include "image/webp/WebpAnimation.h"

namespace {

Heap HeapOf(PictureKind kind, RunsOn on, bool plays, RunsOn frames) {
  const bool worker = on == RunsOn::kWorker || (plays && frames == RunsOn::kWorker);
  return kind == PictureKind::kGif && !worker ? Heap::kHost : Heap::kRuntime;
}

}  // namespace

PictureLoadJob::PictureLoadJob(const void *loader, std::wstring path, PictureKind kind, bool plays, RunsOn on,
                               RunsOn frames)
    : DecodeJob(loader),
      path_(std::move(path)),
      kind_(kind),
      plays_(plays),
      on_(on),
      heap_(HeapOf(kind, on, plays, frames)) {}

void PictureLoadJob::Run() {
  result = Result::kFailed;
  if (path_.empty()) {
    WarnLater(EmptyPathLine());
    return;
  }
  switch (kind_) {
    case PictureKind::kGif:
      LoadGif();
      return;
    case PictureKind::kWebp:
      LoadWebp();
      return;
    case PictureKind::kPng:
      LoadPng();
      return;
    case PictureKind::kStill:
      LoadStill();
      return;
  }
}

void PictureLoadJob::RunFailed() {
  result = Result::kFailed;
  still = DecodedImage();
  animation.reset();
  std::vector<uint8_t>().swap(firstFrame);
  WarnLater(OutOfMemoryLine(path_.c_str()));
}

// A file too large to be read whole is one the decoder could not initialise.
void PictureLoadJob::LoadGif() {
  FileBytes bytes;
  switch (FileReader(on_, heap_).Read(path_.c_str(), kMaxGifFileSize, &bytes)) {
    case FileRead::kNotOpened:
      WarnLater(GifNotOpenedLine(path_.c_str()));
      return;
    case FileRead::kTooLarge:
      LogLater(GifCorruptLine(path_.c_str()));
      return;
    case FileRead::kRead:
      break;
  }
  LoadAnimation(std::make_shared<GifAnimation>(heap_), std::move(bytes));
}

// The host cannot read WebP: a file that cannot be read is told as its loader tells one.
void PictureLoadJob::LoadWebp() {
  FileBytes bytes;
  if (FileReader(on_, heap_).Read(path_.c_str(), kMaxWebpFileSize, &bytes) != FileRead::kRead) {
    WarnLater(NoTextureLine(path_.c_str()));
    return;
  }
  LoadAnimation(std::make_shared<WebpAnimation>(), std::move(bytes));
}

// A PNG that cannot be read goes to the host's loader, which tells why. On the calling
// thread a still PNG is the host loader's alone: only its chunk headers are looked at here,
// and only an animated one is read whole.
void PictureLoadJob::LoadPng() {
  if (on_ == RunsOn::kCallingThread && !PngFileIsAnimated(path_.c_str())) {
    result = Result::kNotDecoded;
    return;
  }
  FileBytes bytes;
  if (FileReader(on_, heap_).Read(path_.c_str(), kMaxStillFileSize, &bytes) != FileRead::kRead) {
    result = Result::kNotDecoded;
    return;
  }
  if (IsAnimatedPng(bytes.Data(), bytes.Size())) {
    LoadAnimation(std::make_shared<ApngAnimation>(), std::move(bytes));
    return;
  }
  if (on_ == RunsOn::kCallingThread) {  // the file changed since the look
    result = Result::kNotDecoded;
    return;
  }
  DecodeStillBytes(bytes);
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
// whose frame does not decode. A one-frame WebP is its frame on either thread: only its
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
  const bool hostReads = kind_ == PictureKind::kGif && on_ == RunsOn::kCallingThread;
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

void PictureLoadJob::LoadStill() {
  if (on_ == RunsOn::kCallingThread) {
    result = Result::kNotDecoded;
    return;
  }
  KeepStillOutcome(DecodeStillFile(
      path_.c_str(), [this] { return Cancelled(); }, &still));
}

void PictureLoadJob::DecodeStillBytes(FileBytes &bytes) {
  KeepStillOutcome(DecodeStill(
      bytes.Data(), bytes.Size(), [this] { return Cancelled(); }, &still));
  bytes.ReturnPages();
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
