// Reading a large scene text into the settings tree: time and peak resident memory grow
// with the number of objects, and the largest case is a 37 MB scene of 2,000,000.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "host/OBSApi.h"
#include "hostapp/SceneFile.h"

namespace {

// A scene as the host writes it: one element holding count empty elements.
std::string ManyObjects(long count) {
  std::string text = "{\n  \"elements\": {\n";
  for (long i = 0; i < count; ++i)
    text += "    \"e" + std::to_string(i) + "\": {}" + (i + 1 < count ? ",\n" : "\n");
  return text + "  }\n}\n";
}

// The process's peak resident memory so far, in megabytes.
double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void ReadScene(benchmark::State &state) {
  const std::string text = ManyObjects(state.range(0));
  const double peakBefore = PeakResidentMegabytes();
  for (auto _ : state) {
    std::string error;
    std::unique_ptr<XElement> scene = hostapp::SceneFromJson(text, error);
    if (!scene)
      state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(scene.get());
  }
  state.counters["textMB"] = double(text.size()) / 1e6;
  state.counters["peakMB"] = PeakResidentMegabytes();
  state.counters["peakBeforeMB"] = peakBefore;
  state.counters["objects/s"] =
      benchmark::Counter(double(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(ReadScene)->Arg(100000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
