#include "image/PictureLoadJob.h"

namespace {

// The worker thread's picture decoder, made on that thread (COM is set up per thread).
struct DecoderSlot : WorkerContext::Slot {
  platform::ImageDecoder decoder;
};
const char kDecoderKey = 0;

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
  }
  DecodeStill(context);
}

void PictureLoadJob::RunFailed() {
  result = Result::kFailed;
  still = platform::DecodedImage();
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

void PictureLoadJob::DecodeStill(WorkerContext &context) {
  platform::ImageDecoder &decoder = context.Get<DecoderSlot>(&kDecoderKey).decoder;
  result = decoder.Decode(path_.c_str(), &still) ? Result::kStill : Result::kNotDecoded;
}
