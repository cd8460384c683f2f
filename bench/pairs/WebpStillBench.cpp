// Decoding a photographic 1920x1080 still WebP, lossy and lossless: the worker's load job
// (file read included) beside libwebp's WebPDecodeRGBA alone on the same file's bytes.
#include <benchmark/benchmark.h>

#include <webp/decode.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bench/pairs/Fixtures.h"
#include "image/PictureLoadJob.h"
#include "image/webp/WebpAnimation.h"
#include "image/worker/DecodeWorker.h"
#include "tests/still/StillFiles.h"
#include "tests/support/WorkerGate.h"
#include "tests/webp/WebpFiles.h"

namespace {

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;

enum Coding { kLossy = 0, kLossless = 1 };

const std::string &WebpStillFile(Coding coding) {
  static const std::array<std::string, 2> paths = [] {
    const stillfiles::Picture photo = stillfiles::Photo(kWidth, kHeight);
    webpfiles::Picture picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.rgba = photo.pixels;
    std::array<std::string, 2> written;
    for (int coding : {kLossy, kLossless}) {
      written[coding] = bench::PictureFolder() +
                        (coding == kLossy ? "/photo-1080p-lossy.webp" : "/photo-1080p-lossless.webp");
      stillfiles::SaveFile(written[coding], webpfiles::EncodeStill(picture, coding == kLossless));
    }
    return written;
  }();
  return paths[coding];
}

std::wstring Wide(const std::string &path) {
  return std::wstring(path.begin(), path.end());
}

// The load job of a source showing the still in the background, posted to the module's
// worker with this thread waiting for it.
void BM_WorkerWebpStill(benchmark::State &state) {
  const std::wstring path = Wide(WebpStillFile(Coding(state.range(0))));
  DecodeWorker &worker = ModuleDecodeWorker();
  WorkerGate gate(worker);
  for (auto _ : state) {
    auto job = std::make_shared<PictureLoadJob>(nullptr, path, PictureKind::kWebp, false);
    worker.Post(job);
    gate.WaitIdle();
    if (!job->Done() || job->result != PictureLoadJob::Result::kStill || job->still.width != kWidth) {
      state.SkipWithError("the worker could not decode the picture");
      break;
    }
    benchmark::DoNotOptimize(job->still.pixels.data());
  }
}
BENCHMARK(BM_WorkerWebpStill)->Arg(kLossy)->Arg(kLossless)->UseRealTime()->Unit(benchmark::kMillisecond);

// libwebp's still decoder alone, on this thread, on the bytes already in memory.
void BM_WebPDecodeRGBA(benchmark::State &state) {
  const std::vector<uint8_t> bytes = bench::ReadBytes(Wide(WebpStillFile(Coding(state.range(0)))));
  for (auto _ : state) {
    int width = 0, height = 0;
    uint8_t *pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
    if (!pixels || width != int(kWidth)) {
      WebPFree(pixels);
      state.SkipWithError("libwebp could not decode the picture");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    WebPFree(pixels);
  }
  state.counters["fileBytes"] = double(bytes.size());
}
BENCHMARK(BM_WebPDecodeRGBA)->Arg(kLossy)->Arg(kLossless)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The same load job run on this thread: the job's work without the worker around it.
void BM_WebpStillHere(benchmark::State &state) {
  const std::wstring path = Wide(WebpStillFile(Coding(state.range(0))));
  for (auto _ : state) {
    PictureLoadJob job(nullptr, path, PictureKind::kWebp, false);
    job.RunHere();
    if (job.result != PictureLoadJob::Result::kStill) {
      state.SkipWithError("the job could not decode the picture");
      break;
    }
    benchmark::DoNotOptimize(job.still.pixels.data());
  }
}
BENCHMARK(BM_WebpStillHere)->Arg(kLossy)->Arg(kLossless)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

class QuietLog : public AnimationLog {
public:
  void Warning(const std::wstring &) override {}
  void Line(const std::wstring &) override {}
};

// The same still through the animation decoder on this thread, its frame copied out: the
// route a still took before it had its own decoder.
void BM_WebpStillAsAnimationHere(benchmark::State &state) {
  const std::wstring path = Wide(WebpStillFile(Coding(state.range(0))));
  QuietLog log;
  for (auto _ : state) {
    FileBytes bytes;
    WebpAnimation webp;
    PixelBuffer pixels;
    if (FileReader(RunsOn::kWorker, Heap::kRuntime).Read(path.c_str(), kMaxWebpFileSize, &bytes) !=
            FileRead::kRead ||
        webp.Open(std::move(bytes), path.c_str(), log) != AnimationOutcome::kSingleFrame ||
        !webp.DecodeFrame(0)) {
      state.SkipWithError("the animation decoder could not decode the picture");
      break;
    }
    webp.CopyFrameImage(pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_WebpStillAsAnimationHere)
    ->Arg(kLossy)
    ->Arg(kLossless)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
