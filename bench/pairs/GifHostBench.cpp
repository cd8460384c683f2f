// 1920x1080 GIFs at 4 hundredths a frame played by the real-time host program itself: each
// frame of the GIF carries its number as a frame mark, and the host reads back the mark of
// every item from each frame it drew (bench/pairs/HostGifRun.h). A frame counts as late when
// it reaches the output more than one 60 fps frame after it was due, or never.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/pairs/BusyLoops.h"
#include "bench/pairs/HostGifRun.h"
#include "bench/pairs/MarkedGif.h"
#include "image/worker/DecodeWorker.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kMeasuredSeconds = 10.0;
// At most 1 frame in 100 late or never.
constexpr double kMostLate = 0.01;
// The search stops here: memory for more GIFs at once is more than a shared machine has to spare.
constexpr int kMostGifs = 32;

// Runs gifs GIFs at once; whether at most kMostLate of their frames were late. Each run's
// share of late frames is kept as a counter named after its number of GIFs.
bool Plays(benchmark::State &state, int gifs) {
  const bench::LateCount count =
      bench::RunHostGifs(bench::MarkedGifPath(kWidth, kHeight), gifs, kMeasuredSeconds);
  if (!count.ran) {
    state.SkipWithError(count.error.c_str());
    return false;
  }
  state.counters["late_fraction_" + std::to_string(gifs) + "_gifs"] = count.Fraction();
  return count.Fraction() <= kMostLate;
}

// The most GIFs that play at once with at most 1 frame in 100 late or never over 10 s: 1, 2,
// 4, ... until a run fails, then halving the gap between the last that played and the first
// that did not. Counters: capacity, decode_threads (the module's worker on this process's
// cores), per_decode_thread, and late_fraction_N_gifs of each run.
void BM_GifHostCapacity(benchmark::State &state) {
  int played = 0, failed = 0;
  for (auto _ : state) {
    for (int gifs = 1; gifs <= kMostGifs && failed == 0; gifs *= 2) {
      if (Plays(state, gifs))
        played = gifs;
      else
        failed = gifs;
    }
    while (failed - played > 1) {
      const int gifs = (played + failed) / 2;
      if (Plays(state, gifs))
        played = gifs;
      else
        failed = gifs;
    }
  }
  const unsigned threads = DecodeWorker::DefaultThreadCount();
  state.counters["capacity"] = played;
  state.counters["decode_threads"] = threads;
  state.counters["per_decode_thread"] = double(played) / double(threads);
}
BENCHMARK(BM_GifHostCapacity)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// One such GIF for 10 s while a busy loop of ordinary priority runs on every core this
// process may use. Counters: late_fraction (frames late or never of those due), late_frames,
// due_frames, busy_loops.
void BM_GifHostBusy(benchmark::State &state) {
  const std::string &gif = bench::MarkedGifPath(kWidth, kHeight);
  bench::LateCount count;
  int loops = 0;
  for (auto _ : state) {
    bench::BusyLoops busy;
    loops = busy.Count();
    count = bench::RunHostGifs(gif, 1, kMeasuredSeconds);
  }
  if (!count.ran) {
    state.SkipWithError(count.error.c_str());
    return;
  }
  state.counters["late_fraction"] = count.Fraction();
  state.counters["late_frames"] = double(count.late);
  state.counters["due_frames"] = double(count.due);
  state.counters["busy_loops"] = loops;
}
BENCHMARK(BM_GifHostBusy)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

}  // namespace
