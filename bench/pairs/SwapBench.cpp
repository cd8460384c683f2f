// The Ticks of a 3840x2160 PNG change that follows a 1920x1080 one, in a frame loop paced at
// 60 fps: the swap from a small picture to a large one, where giving the old picture back in
// the same Tick as the new texture's creation showed most. The report divides the longest
// Tick by the texture creation alone (BM_TextureCreation/3840/2160/1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/pairs/Fixtures.h"
#include "bench/pairs/PacedFrames.h"
#include "bench/pairs/Pictures.h"

namespace {

// Longest wait for a picture to show before the benchmark gives up.
const double kShowTimeoutSeconds = 10.0;
// Frames run after a picture shows, still counted as its change: what the swap left for a
// later Tick happens in them.
const int kFramesAfterShown = 6;

// Writes command number command naming picture, then runs frames until a Render draws it and
// kFramesAfterShown more: the longest Tick of them all; -1 when the picture never showed.
int64_t ChangeTo(bench::CommandWriter &writer, bench::PacedFrames &frames, const bench::Picture &picture,
                 int command) {
  writer.Write(std::to_wstring(command) + L"|" + picture.path + L"|0|0");
  const auto giveUp = bench::Clock::now() + std::chrono::duration_cast<bench::Clock::duration>(
                                                std::chrono::duration<double>(kShowTimeoutSeconds));
  int64_t longest = 0;
  int after = -1;  // frames run since it showed; -1 before
  while (after < kFramesAfterShown) {
    if (after < 0 && bench::Clock::now() >= giveUp)
      return -1;
    const bench::FrameResult frame = frames.Next();
    longest = std::max(longest, frame.tickNs);
    if (after >= 0 || picture.FrameShownBy(frame.drawn) >= 0)
      ++after;
  }
  hostlib::LogClear();
  return longest;
}

// One iteration: a 1920x1080 PNG, untimed, then a 3840x2160 one, each pair's pictures in turn.
// Counters: longest_tick_ns, the median over the 4K changes of each one's longest Tick;
// worst_tick_ns the longest of all.
void BM_StillMixedSwapTicks(benchmark::State &state) {
  const bench::PicturePair &small = bench::PngPair(1920, 1080);
  const bench::PicturePair &large = bench::PngPair(3840, 2160);
  bench::CommandWriter writer;
  bench::BenchScene scene;
  ImageSource *source = scene.AddSource(small.first.path, {{L"loadInBackground", 1}, {L"playGif", 1}});
  if (!source) {
    state.SkipWithError("no source");
    return;
  }
  bench::PacedFrames frames(source);
  int command = 0;
  // A round untimed first: the first textures of each size find no memory of their size yet.
  if (ChangeTo(writer, frames, large.second, ++command) < 0) {
    state.SkipWithError("the commanded picture never showed");
    return;
  }
  std::vector<int64_t> longestTicks;
  for (auto _ : state) {
    const bool firstOfPair = longestTicks.size() % 2 == 0;
    if (ChangeTo(writer, frames, firstOfPair ? small.first : small.second, ++command) < 0) {
      state.SkipWithError("the commanded picture never showed");
      return;
    }
    const int64_t longest = ChangeTo(writer, frames, firstOfPair ? large.first : large.second, ++command);
    if (longest < 0) {
      state.SkipWithError("the commanded picture never showed");
      return;
    }
    longestTicks.push_back(longest);
  }
  state.counters["longest_tick_ns"] = bench::Median(longestTicks);
  state.counters["worst_tick_ns"] = double(*std::max_element(longestTicks.begin(), longestTicks.end()));
}
BENCHMARK(BM_StillMixedSwapTicks)->Iterations(16)->Unit(benchmark::kMillisecond);

}  // namespace
