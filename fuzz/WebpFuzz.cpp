// Fuzz target: a file's bytes into the WebP decoder, read as the decode worker reads a
// file: opened, every frame decoded in order, then the last and the first out of order, and
// released. A refused file must leave the decoder empty; an opened one must be within the
// size limits, with a frame time per frame and a frame image once a frame was asked for. A
// still WebP whose frame 0 decodes here must decode with libwebp's still decoder to the same
// pixels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/InputFile.h"
#include "image/memory/FileBytes.h"
#include "image/webp/WebpAnimation.h"

namespace {

class QuietLog : public AnimationLog {
public:
  void Warning(const std::wstring &) override {}
  void Line(const std::wstring &) override {}
};

// A canvas of more than a million pixels within the limits is decoded correctly but slowly
// (two canvases filled and copied per frame): its Open is checked, its frames are not.
constexpr uint64_t kLargestDecodedCanvas = 1024 * 1024;

void CheckRefused(WebpAnimation &webp) {
  if (webp.FrameCount() != 0 || webp.Width() != 0 || webp.FrameImage() || webp.DecodeFrame(0))
    std::abort();
}

void CheckStillAgrees(WebpAnimation &webp, const uint8_t *data, size_t size) {
  WebpStillSize still;
  if (!ReadWebpStill(data, size, &still))
    return;
  if (still.width != webp.Width() || still.height != webp.Height() || webp.FrameCount() != 1)
    std::abort();
  DecodedImage image;
  const bool decoded = DecodeWebpStill(data, size, still, &image);
  const bool frameDecoded = webp.DecodeFrame(0);
  PixelBuffer frame;
  webp.CopyFrameImage(frame);
  // The still decoder reads a picture's data up to the container's end, past a chunk length
  // that falls short of it, as dwebp does: it may take a file whose frame does not decode.
  if (frameDecoded && (!decoded || image.pixels != frame))
    std::abort();
}

void CheckOpened(WebpAnimation &webp, AnimationOutcome outcome, const uint8_t *data, size_t size) {
  const unsigned frames = webp.FrameCount();
  if (webp.Width() == 0 || webp.Height() == 0 || webp.Width() > kMaxAnimationSide ||
      webp.Height() > kMaxAnimationSide || webp.FrameTimes().size() != frames ||
      (outcome == AnimationOutcome::kAnimated) != (frames > 1))
    std::abort();
  if (uint64_t(webp.Width()) * webp.Height() > kLargestDecodedCanvas)
    return;
  std::vector<unsigned> failed;
  webp.DecodeEveryFrame(failed);
  if (frames > 0 && (!webp.FrameImage() || webp.FrameInImage() != 0))
    std::abort();
  webp.DecodeFrame(frames - 1);
  webp.DecodeFrame(0);
  PixelBuffer pixels;
  webp.CopyFrameImage(pixels);  // every byte of the frame image is read
  CheckStillAgrees(webp, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  inputfile::Name(".webp");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!inputfile::Write(data, size))
    std::abort();
  FileBytes bytes;
  const std::wstring path = inputfile::Path().wstring();
  if (FileReader(RunsOn::kWorker, Heap::kRuntime).Read(path.c_str(), kMaxWebpFileSize, &bytes) !=
      FileRead::kRead)
    std::abort();
  WebpAnimation webp;
  QuietLog log;
  const AnimationOutcome outcome = webp.Open(std::move(bytes), path.c_str(), log);
  if (outcome == AnimationOutcome::kFailed)
    CheckRefused(webp);
  else
    CheckOpened(webp, outcome, data, size);
  webp.Release();
  CheckRefused(webp);
  return 0;
}
