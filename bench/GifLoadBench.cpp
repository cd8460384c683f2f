// Loading a GIF through the image loader: every frame is decoded once, so the cost grows
// with the frame count, and an animated file stays held with one frame image.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "hostlib/HostLib.h"
#include "image/ZorbanuBitmapImage.h"
#include "tests/support/GifWriter.h"

namespace {

// A square GIF of side pixels and the given frame count, each frame a solid colour.
std::wstring WriteGif(int side, int frames) {
  const gifwriter::Image image = gifwriter::SolidSquare(uint16_t(side), frames);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("kudovane-bench-" + std::to_string(side) + "-" + std::to_string(frames) + ".gif");
  gifwriter::WriteFile(path.string(), gifwriter::Encode(image));
  return path.wstring();
}

void LoadGif(benchmark::State &state) {
  const int side = int(state.range(0));
  const int frames = int(state.range(1));
  hostlib::LogToStderr(false);
  ZorbanuBitmapImage loader;
  const String path(WriteGif(side, frames).c_str());
  const size_t startBytes = MainAllocator->LiveBytes();
  for (auto _ : state)
    loader.Load(path, LoadOptions());
  state.counters["heldBytes"] = double(MainAllocator->LiveBytes() - startBytes);
  state.counters["frames/s"] =
      benchmark::Counter(double(frames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(LoadGif)->ArgsProduct({{64, 512}, {1, 2, 8, 32}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
