// 1920x1080 GIFs at 4 hundredths a frame played by the real-time host program itself: each
// frame of the GIF carries its number as a frame mark, and the host reads back the mark of
// every item from each frame it drew (bench/pairs/HostGifRun.h). A frame counts as late when
// it reaches the output more than one 60 fps frame after it was due, or never.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <string>
#include <vector>

#include "bench/pairs/BusyLoops.h"
#include "bench/pairs/Fixtures.h"
#include "bench/pairs/HostGifRun.h"
#include "bench/pairs/MarkedGif.h"
#include "image/worker/DecodeWorker.h"
#include "tests/support/NsgifHeap.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kMeasuredSeconds = 10.0;
// At most 1 frame in 100 late or never.
constexpr double kMostLate = 0.01;
// The search stops here: memory for more GIFs at once is more than a shared machine has to spare.
constexpr int kMostGifs = 64;
// The cores of the smaller capacity run: a machine of 8 with one left to others.
constexpr int kFewCores = 7;

// The cores this process may use.
int CoresAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return 1;
  return CPU_COUNT(&set);
}

// The first count of the cores this process may use, in taskset's list form.
std::string FirstCores(int count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE && count > 0; ++cpu) {
    if (!CPU_ISSET(cpu, &set))
      continue;
    list += (list.empty() ? "" : ",") + std::to_string(cpu);
    --count;
  }
  return list;
}

// Runs gifs GIFs at once; whether at most kMostLate of their frames were late. Each run's
// share of late frames is kept as a counter named after its number of GIFs.
bool Plays(benchmark::State &state, int gifs, const std::string &cores) {
  const bench::LateCount count =
      bench::RunHostGifs(bench::MarkedGifPath(kWidth, kHeight), gifs, kMeasuredSeconds, cores);
  if (!count.ran) {
    state.SkipWithError(count.error.c_str());
    return false;
  }
  state.counters["late_fraction_" + std::to_string(gifs) + "_gifs"] = count.Fraction();
  return count.Fraction() <= kMostLate;
}

// The most GIFs that play at once with at most 1 frame in 100 late or never over 10 s: 1, 2,
// 4, ... until a run fails, then halving the gap between the last that played and the first
// that did not. The argument is the cores the host may use: 0 for all this process may, N for
// the first N of them. Counters: capacity, cores, decode_threads (the module's worker on this
// process's cores), per_decode_thread, and late_fraction_N_gifs of each run.
void BM_GifHostCapacity(benchmark::State &state) {
  const int available = CoresAvailable();
  const int cores = state.range(0) > 0 && state.range(0) < available ? int(state.range(0)) : available;
  const std::string pinned = cores < available ? FirstCores(cores) : "";
  int played = 0, failed = 0;
  for (auto _ : state) {
    for (int gifs = 1; gifs <= kMostGifs && failed == 0; gifs *= 2) {
      if (Plays(state, gifs, pinned))
        played = gifs;
      else
        failed = gifs;
    }
    while (failed - played > 1) {
      const int gifs = (played + failed) / 2;
      if (Plays(state, gifs, pinned))
        played = gifs;
      else
        failed = gifs;
    }
  }
  const unsigned threads = DecodeWorker::DefaultThreadCount();
  state.counters["capacity"] = played;
  state.counters["cores"] = cores;
  state.counters["decode_threads"] = threads;
  state.counters["per_decode_thread"] = double(played) / double(threads);
}
BENCHMARK(BM_GifHostCapacity)
    ->Arg(kFewCores)
    ->Arg(0)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

// libnsgif alone decoding the marked GIF's frames in turn, one an iteration: the bare frame
// time that the cores' capacity is measured by.
void BM_NsgifMarkedGifFrame(benchmark::State &state) {
  const std::string &path = bench::MarkedGifPath(kWidth, kHeight);
  std::vector<uint8_t> bytes = bench::ReadBytes(std::wstring(path.begin(), path.end()));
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
BENCHMARK(BM_NsgifMarkedGifFrame)->Unit(benchmark::kMillisecond);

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
