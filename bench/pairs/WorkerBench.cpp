// Decoding the frames of a playing 1920x1080 GIF, WebP and animated PNG in order: on the
// module's decode worker, beside the decoding library (libnsgif, libwebp, libspng) decoding
// the same frames alone on this thread.
#include <benchmark/benchmark.h>
#include <spng.h>
#include <webp/demux.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/pairs/Fixtures.h"
#include "bench/pairs/Pictures.h"
#include "image/animation/AnimationPlayer.h"
#include "image/apng/ApngAnimation.h"
#include "image/gif/GifAnimation.h"
#include "image/webp/WebpAnimation.h"
#include "image/worker/DecodeWorker.h"
#include "tests/support/GifFiles.h"
#include "tests/support/NsgifHeap.h"
#include "tests/support/WorkerGate.h"

namespace {

const int kGifFrames = 50;
const int kAnimationFrames = 10;

const std::wstring &GifFile() {
  return bench::GifPair(1920, 1080, kGifFrames).first.path;
}

// The worker as a playing GIF drives it: one AnimationFrameJob per frame, in order, posted to the
// module's worker with the buffer of the job before, this thread waiting for each result.
// Each iteration is a job's whole life: posted, run (the decoder's decode into its frame
// image, which then goes into the job's buffer) and taken back. One job runs before the
// first iteration: a playing animation's buffers are made when it starts, not per frame,
// as the library's own buffers are made before its loop.
void WorkerFrames(benchmark::State &state, std::shared_ptr<Animation> animation, const std::wstring &path) {
  if (OpenAnimationFile(*animation, path) != AnimationOutcome::kAnimated || !animation->DecodeFrame(0)) {
    state.SkipWithError("the decoder could not read the animation");
    return;
  }
  DecodeWorker &worker = ModuleDecodeWorker();
  WorkerGate gate(worker);
  PixelBuffer buffer;
  unsigned frame = 0;
  const auto decodeNext = [&] {
    frame = (frame + 1) % animation->FrameCount();
    auto job = std::make_shared<AnimationFrameJob>(animation, frame, std::move(buffer), DecodeJob::kAtOnce);
    worker.Post(job);
    gate.WaitIdle();
    buffer = std::move(job->pixels);
    return job->Done() && job->failed.empty();
  };
  if (!decodeNext()) {
    state.SkipWithError("the worker could not decode a frame");
    return;
  }
  for (auto _ : state) {
    if (!decodeNext()) {
      state.SkipWithError("the worker could not decode a frame");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_WorkerGifFrame(benchmark::State &state) {
  WorkerFrames(state, std::make_shared<GifAnimation>(Heap::kRuntime), GifFile());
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

const std::wstring &WebpFile() {
  return bench::WebpPlasma(1920, 1080, kAnimationFrames).path;
}

void BM_WorkerWebpFrame(benchmark::State &state) {
  WorkerFrames(state, std::make_shared<WebpAnimation>(), WebpFile());
}
BENCHMARK(BM_WorkerWebpFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// libwebp's animation decoder alone, the next frame an iteration, starting over after the last.
void BM_LibwebpWebpFrame(benchmark::State &state) {
  const std::vector<uint8_t> bytes = bench::ReadBytes(WebpFile());
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data = {bytes.data(), bytes.size()};
  WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) {
    state.SkipWithError("libwebp could not read the WebP");
    return;
  }
  for (auto _ : state) {
    if (!WebPAnimDecoderHasMoreFrames(decoder))
      WebPAnimDecoderReset(decoder);
    uint8_t *pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
      state.SkipWithError("libwebp could not decode a frame");
      break;
    }
    benchmark::DoNotOptimize(pixels);
  }
  WebPAnimDecoderDelete(decoder);
}
BENCHMARK(BM_LibwebpWebpFrame)->Unit(benchmark::kMillisecond);

void BM_WorkerApngFrame(benchmark::State &state) {
  WorkerFrames(state, std::make_shared<ApngAnimation>(),
               bench::ApngPlasma(1920, 1080, kAnimationFrames).path);
}
BENCHMARK(BM_WorkerApngFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

// libspng alone decoding each frame's data as a PNG of its own into one buffer, in turn.
void BM_SpngApngFrame(benchmark::State &state) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kAnimationFrames; ++i)
    frames.push_back(bench::ApngPlasmaFramePng(1920, 1080, i));
  std::vector<uint8_t> pixels(size_t(1920) * 1080 * 4);
  size_t frame = 0;
  for (auto _ : state) {
    frame = (frame + 1) % frames.size();
    spng_ctx *context = spng_ctx_new(0);
    const bool decoded =
        context && spng_set_png_buffer(context, frames[frame].data(), frames[frame].size()) == 0 &&
        spng_decode_image(context, pixels.data(), pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    spng_ctx_free(context);
    if (!decoded) {
      state.SkipWithError("libspng could not decode a frame");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_SpngApngFrame)->Unit(benchmark::kMillisecond);

}  // namespace
