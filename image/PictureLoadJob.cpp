#include "image/PictureLoadJob.h"

#include "image/FileBytes.h"
#include "image/still/StillDecoder.h"

namespace {

// As the host's loader words a picture it could not load.
std::wstring NotLoadedLine(const std::wstring &path) {
  return L"ZorbanuBitmapImage::Init: could not create texture '" + path + L"'";
}

Heap HeapOf(RunsOn on, bool playGif, RunsOn frames) {
  const bool worker = on == RunsOn::kWorker || (playGif && frames == RunsOn::kWorker);
  return worker ? Heap::kRuntime : Heap::kHost;
}

}  // namespace

PictureLoadJob::PictureLoadJob(const void *loader, std::wstring path, bool gif, bool playGif, RunsOn on,
                               RunsOn frames)
    : DecodeJob(loader),
      path_(std::move(path)),
      gif_(gif),
      playGif_(playGif),
      on_(on),
      heap_(HeapOf(on, playGif, frames)) {}

void PictureLoadJob::Run(WorkerContext &) {
  if (path_.empty()) {
    WarnLater(L"ZorbanuBitmapImage::Init: Empty path");
    result = Result::kFailed;
    return;
  }
  if (gif_)
    LoadGif();
  else
    LoadStill();
}

void PictureLoadJob::RunFailed() {
  result = Result::kFailed;
  still = DecodedImage();
  animation.reset();
  std::vector<uint8_t>().swap(firstFrame);
  WarnLater(L"ZorbanuBitmapImage::Init: could not load '" + path_ + L"': out of memory");
}

// A file too large to be read whole is one the decoder could not initialise.
void PictureLoadJob::LoadGif() {
  result = Result::kFailed;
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
  auto gif = std::make_shared<GifImage>(heap_);
  switch (gif->Open(std::move(bytes), path_.c_str(), *this)) {
    case AnimationOutcome::kFailed:
      return;
    case AnimationOutcome::kAnimated:
      KeepAnimated(std::move(gif));
      return;
    case AnimationOutcome::kSingleFrame:
      KeepSingleFrame(*gif);
      return;
  }
}

// Not playing, the texture shows frame 0's first decode, made before every frame is
// decoded once and its failures told.
void PictureLoadJob::KeepAnimated(std::shared_ptr<GifImage> gif) {
  if (playGif_) {
    firstFrameDecoded = gif->DecodeFrame(0);
    timeline = AnimationTimeline(*gif);
  } else {
    gif->DecodeFrame(0);
    gif->CopyFrameImage(firstFrame);
    std::vector<unsigned> failed;
    // A superseded load stops at its next frame.
    gif->DecodeEveryFrame(failed, [this] { return Cancelled(); });
    for (unsigned frame : failed)
      LogLater(UndecodedFrameLine(frame, path_.c_str()));
  }
  animation = std::move(gif);
  result = Result::kAnimated;
}

// The one frame from the decoder state the load made; a file of no frames, or a frame that
// does not decode, leaves the picture to the host's loader, as does the calling thread.
void PictureLoadJob::KeepSingleFrame(GifImage &gif) {
  if (on_ == RunsOn::kCallingThread || gif.FrameCount() == 0 || !gif.DecodeFrame(0)) {
    gif.Release();
    result = Result::kNotDecoded;
    return;
  }
  try {
    gif.CopyFrameImage(still.pixels);
  } catch (const std::bad_alloc &) {
    still = DecodedImage();
    result = Result::kFailed;
    WarnLater(NotLoadedLine(path_));
    return;
  }
  still.width = gif.Width();
  still.height = gif.Height();
  result = Result::kStill;
}

void PictureLoadJob::LoadStill() {
  if (on_ == RunsOn::kCallingThread) {
    result = Result::kNotDecoded;
    return;
  }
  switch (DecodeStillFile(
      path_.c_str(), [this] { return Cancelled(); }, &still)) {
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
      WarnLater(NotLoadedLine(path_));
      return;
  }
}
