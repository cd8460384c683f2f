// Fuzz target: a file's bytes into the APNG decoder, read from a file of this process as the
// decode worker reads it, frame 0 decoded and stopped after a few rows, every frame decoded in order (copied
// out, then taken as the worker takes them), then the last one straight after frame 0, and released. An
// animation's frames must lie within its canvas, which the size limits bound, and a release must leave the
// decoder empty.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/InputFile.h"
#include "image/apng/ApngAnimation.h"
#include "image/memory/FileBytes.h"

namespace {

class QuietLog : public AnimationLog {
public:
  void Warning(const std::wstring &) override { ++lines; }
  void Line(const std::wstring &) override { ++lines; }
  int lines = 0;
};

void CheckAnimation(const ApngAnimation &animation) {
  if (animation.FrameCount() < 2 || animation.Width() == 0 || animation.Height() == 0 ||
      animation.Width() > kMaxAnimationSide || animation.Height() > kMaxAnimationSide ||
      animation.FrameTimes().size() != animation.FrameCount())
    std::abort();
}

// A still picture (a PNG that does not play) larger than 4096 x 4096 but within the still
// decoder's limit takes a gigabyte to decode: its limit, not a fault, but beyond the fuzzer's.
bool LargeStill(const ApngAnimation &animation) {
  return uint64_t(animation.Width()) * animation.Height() > 4096u * 4096u;
}

// Every frame taken as the decode worker takes them, into buffers that held older frames,
// is the frame copied out of a decode in order; for canvases and frame counts small enough
// to keep every frame.
void CheckTakenFrames(ApngAnimation &animation) {
  const unsigned count = animation.FrameCount();
  if (uint64_t(animation.Width()) * animation.Height() > 256 * 256 || count > 64)
    return;
  std::vector<PixelBuffer> copied(count);
  std::vector<bool> decoded;
  for (unsigned i = 0; i < count; ++i) {
    decoded.push_back(animation.DecodeFrame(i));
    animation.CopyFrameImage(copied[i]);
  }
  PixelBuffer buffers[2];
  for (unsigned i = 0; i < count; ++i) {
    PixelBuffer &buffer = buffers[i % 2];
    std::fill(buffer.begin(), buffer.end(), uint8_t(0xA5));
    if (animation.DecodeFrame(i) != decoded[i])
      std::abort();
    animation.TakeFrameImage(buffer);
    if (buffer != copied[i])
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  inputfile::Name(".png");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!inputfile::Write(data, size))
    std::abort();
  FileBytes bytes;
  if (FileReader(RunsOn::kWorker, Heap::kRuntime)
          .Read(inputfile::Path().wstring().c_str(), UINT32_MAX, &bytes) != FileRead::kRead)
    std::abort();
  ApngAnimation animation;
  QuietLog log;
  const AnimationOutcome outcome = animation.Open(std::move(bytes), inputfile::Path().wstring().c_str(), log);
  if (outcome == AnimationOutcome::kFailed) {
    if (animation.FrameCount() != 0 || log.lines != 1)
      std::abort();
    return 0;
  }
  if (outcome == AnimationOutcome::kAnimated) {
    CheckAnimation(animation);
  } else {
    if (animation.FrameCount() != 1 || log.lines > 1)
      std::abort();  // one frame, and at most the one warning of a damaged animation
    if (LargeStill(animation))
      return 0;
  }

  // A load given up during frame 0 (after a few of its rows) leaves a decoder that goes on.
  int rows = 0;
  animation.DecodeFirstFrame([&rows, size] { return ++rows > int(size % 7); });
  CheckTakenFrames(animation);
  std::vector<unsigned> failed;
  animation.DecodeEveryFrame(failed);
  if (animation.FrameInImage() != 0)
    std::abort();
  const unsigned last = animation.FrameCount() - 1;
  animation.DecodeFrame(last);
  if (animation.FrameInImage() != int(last))
    std::abort();
  animation.Release();
  if (animation.FrameCount() != 0 || animation.FrameImage() != nullptr)
    std::abort();
  return 0;
}
