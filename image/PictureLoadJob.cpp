#include "image/PictureLoadJob.h"

#include "image/still/StillDecoder.h"

namespace {

// As the host's loader words a picture it could not load.
std::wstring NotLoadedLine(const std::wstring &path) {
  return L"ZorbanuBitmapImage::Init: could not create texture '" + path + L"'";
}

}  // namespace

PictureLoadJob::PictureLoadJob(const void *loader, std::wstring path, bool gif, bool playGif)
    : DecodeJob(loader), path_(std::move(path)), gif_(gif), playGif_(playGif) {}

void PictureLoadJob::Run(WorkerContext &context) {
  if (gif_) {
    auto gif = std::make_shared<GifImage>(GifHeap::kRuntime);
    const GifOutcome outcome = gif->LoadOffHost(path_, *this);
    if (outcome == GifOutcome::kFailed) {
      result = Result::kFailed;
      return;
    }
    if (outcome == GifOutcome::kAnimated) {
      KeepAnimated(std::move(gif));
      return;
    }
    KeepSingleFrame(*gif);
    return;
  }
  DecodeStill(context);
}

void PictureLoadJob::RunFailed() {
  result = Result::kFailed;
  still = DecodedImage();
  animation.reset();
  std::vector<uint8_t>().swap(firstFrame);
  WarnLater(L"ZorbanuBitmapImage::Init: could not load '" + path_ + L"': out of memory");
}

void PictureLoadJob::FrameNotDecoded(unsigned frame) {
  LogLater(UndecodedFrameLine(frame, path_.c_str()));
}

// Not playing, the texture shows frame 0's first decode, made before every frame is
// decoded once, as on the host's thread.
void PictureLoadJob::KeepAnimated(std::shared_ptr<GifImage> gif) {
  if (playGif_) {
    firstFrameDecoded = gif->DecodeFrame(0);
    timeline = GifTimeline(*gif);
  } else {
    gif->DecodeFrame(0);
    gif->CopyFrameImage(firstFrame);
    // A superseded load stops at its next frame.
    gif->DecodeEveryFrame(*this, [this] { return Cancelled(); });
  }
  animation = std::move(gif);
  result = Result::kAnimated;
}

// The one frame from the decoder state the load made; a file of no frames, or a frame that
// does not decode, leaves the picture to the host's loader, as on the host's thread.
void PictureLoadJob::KeepSingleFrame(GifImage &gif) {
  if (gif.FrameCount() == 0 || !gif.DecodeFrame(0)) {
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

void PictureLoadJob::DecodeStill(WorkerContext &) {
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
