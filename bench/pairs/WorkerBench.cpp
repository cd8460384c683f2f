// Decoding the frames of a playing 1920x1080 GIF in order: on the module's decode worker,
// beside libnsgif decoding the same frames alone on this thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/pairs/Fixtures.h"
#include "bench/pairs/Pictures.h"
#include "tests/support/NsgifHeap.h"

namespace {

const int kGifFrames = 50;

const std::vector<uint8_t> &GifBytes() {
  static const std::vector<uint8_t> bytes =
      bench::ReadBytes(bench::GifPair(1920, 1080, kGifFrames).first.path);
  return bytes;
}

// TO FILL once image/ has its decode worker: hand the worker this GIF (bytes holds its file)
// and have it decode the next frame, once an iteration, in order, this thread waiting for
// each result; false while there is no worker to drive, and the report then gives no figure.
bool DecodeFramesOnWorker(benchmark::State &state, const std::vector<uint8_t> &bytes) {
  (void)state;
  (void)bytes;
  return false;
}

void BM_WorkerGifFrame(benchmark::State &state) {
  if (!DecodeFramesOnWorker(state, GifBytes()))
    state.SkipWithError("no decode worker in image/ yet");
}
BENCHMARK(BM_WorkerGifFrame)->Unit(benchmark::kMillisecond);

// libnsgif alone, the next frame an iteration, wrapping to frame 0 after the last.
void BM_NsgifGifFrame(benchmark::State &state) {
  std::vector<uint8_t> bytes = GifBytes();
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
