// Decoding the frames of a playing 1920x1080 GIF in order: on the module's decode worker,
// beside libnsgif decoding the same frames alone on this thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/pairs/Fixtures.h"
#include "bench/pairs/Pictures.h"
#include "image/DecodeWorker.h"
#include "image/GifImage.h"
#include "image/AnimationPlayer.h"
#include "tests/support/GifFiles.h"
#include "tests/support/NsgifHeap.h"
#include "tests/support/WorkerGate.h"

namespace {

const int kGifFrames = 50;

const std::wstring &GifFile() {
  return bench::GifPair(1920, 1080, kGifFrames).first.path;
}

// The worker as a playing GIF drives it: one AnimationFrameJob per frame, in order, posted to the
// module's worker with the buffer of the job before, this thread waiting for each result.
// Each iteration is a job's whole life: posted, run (libnsgif's decode into the decoder's
// frame image, then the copy into the job's buffer) and taken back.
void BM_WorkerGifFrame(benchmark::State &state) {
  auto gif = std::make_shared<GifImage>(Heap::kRuntime);
  if (OpenGifFile(*gif, Heap::kRuntime, GifFile(), RunsOn::kWorker) != AnimationOutcome::kAnimated ||
      !gif->DecodeFrame(0)) {
    state.SkipWithError("the decoder could not read the GIF");
    return;
  }
  DecodeWorker &worker = ModuleDecodeWorker();
  WorkerGate gate(worker);
  std::vector<uint8_t> buffer;
  unsigned frame = 0;
  for (auto _ : state) {
    frame = (frame + 1) % gif->FrameCount();
    auto job = std::make_shared<AnimationFrameJob>(gif, frame, std::move(buffer), DecodeJob::kAtOnce);
    worker.Post(job);
    gate.WaitIdle();
    if (!job->Done() || !job->failed.empty()) {
      state.SkipWithError("the worker could not decode a frame");
      break;
    }
    buffer = std::move(job->pixels);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_WorkerGifFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// libnsgif alone, the next frame an iteration, wrapping to frame 0 after the last.
void BM_NsgifGifFrame(benchmark::State &state) {
  std::vector<uint8_t> bytes = bench::ReadBytes(GifFile());
  gif_animation gif;
  if (!nsgifheap::Initialise(&gif, bytes.data(), bytes.size()) || gif.frame_count < 2) {
    gif_finalise(&gif);
    state.SkipWithError("libnsgif could not read the GIF");
    return;
  }
  unsigned frame = 0;
  gif_decode_frame(&gif, frame);
  for (auto _ : state) {
    frame = (frame + 1) % gif.frame_count;
    if (gif_decode_frame(&gif, frame) != GIF_OK) {
      state.SkipWithError("libnsgif could not decode a frame");
      break;
    }
    benchmark::DoNotOptimize(gif.frame_image);
  }
  gif_finalise(&gif);
}
BENCHMARK(BM_NsgifGifFrame)->Unit(benchmark::kMillisecond);

}  // namespace
