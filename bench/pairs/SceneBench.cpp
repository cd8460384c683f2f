// Sources ticking at 60 frames a second on one scene: one iteration is one second of
// frames. Beside it, the bare limit: as many blocks mapped, copied and unmapped as often as
// the sources poll.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/pairs/Fixtures.h"

namespace {

const wchar_t kCommandBlock[] = L"JXKudovane";
const uint32_t kCommandBlockSize = 8192;
const int kFramesPerSecond = 60;
const float kFrameSeconds = 1.0f / kFramesPerSecond;

// Cost per source per second, in seconds, as a counter of its own.
void CountPerSourceSecond(benchmark::State &state, int sources) {
  state.counters["sources"] = sources;
  state.counters["per_source_second"] = benchmark::Counter(
      sources, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SceneSecond(benchmark::State &state) {
  const int sources = int(state.range(0));
  bench::CommandWriter writer;
  bench::BenchScene scene;
  writer.Write(L"1|" + bench::PngPath() + L"|1|1");
  for (int i = 0; i < sources; ++i)
    if (!scene.AddSource(bench::PngPath())) {
      state.SkipWithError("no source");
      return;
    }
  scene.Scene().TickAll(0.03f);  // every source applies the command once
  hostlib::LogClear();
  for (auto _ : state)
    for (int frame = 0; frame < kFramesPerSecond; ++frame)
      scene.Scene().TickAll(kFrameSeconds);
  CountPerSourceSecond(state, sources);
}
BENCHMARK(BM_SceneSecond)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Per source: its own handle and frame time; a bare read of the block whenever more than
// 20 ms have gathered, as the source polls.
void BM_SceneSecondBare(benchmark::State &state) {
  const int sources = int(state.range(0));
  platform::Platform &os = platform::Current();
  std::vector<platform::Handle> handles;
  std::vector<float> gathered(size_t(sources), 0.0f);
  for (int i = 0; i < sources; ++i)
    handles.push_back(os.CreateSharedBlock(kCommandBlock, kCommandBlockSize));
  static unsigned char copy[kCommandBlockSize];
  for (auto _ : state)
    for (int frame = 0; frame < kFramesPerSecond; ++frame)
      for (int i = 0; i < sources; ++i) {
        gathered[size_t(i)] += kFrameSeconds;
        if (!(gathered[size_t(i)] * 1000.0f > 20.0f))
          continue;
        gathered[size_t(i)] = 0.0f;
        void *view = os.MapView(handles[size_t(i)], kCommandBlockSize);
        std::memcpy(copy, view, kCommandBlockSize);
        benchmark::DoNotOptimize(copy);
        os.UnmapView(view);
      }
  for (platform::Handle handle : handles)
    os.CloseHandle(handle);
  CountPerSourceSecond(state, sources);
}
BENCHMARK(BM_SceneSecondBare)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
