// The file poll: one check beside the bare file-information call it makes, and one second
// of 60 fps frames of a source that watches a cut-short file beside one that watches nothing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/pairs/Fixtures.h"
#include "source/FilePoll.h"

namespace {

const int kFramesPerSecond = 60;
const float kFrameSeconds = 1.0f / kFramesPerSecond;

// The first half of the benchmark's PNG, as a file still being written; written once.
std::wstring HalfPngPath() {
  static const std::wstring path = [] {
    const std::string file = bench::PictureFolder() + "/half.png";
    const std::wstring whole = bench::PngPath();
    std::filesystem::copy_file(std::string(whole.begin(), whole.end()), file,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    return std::wstring(file.begin(), file.end());
  }();
  return path;
}

// Every iteration is one check of an unchanged file: one call, no reload.
void BM_WatchCheck(benchmark::State &state) {
  const std::wstring path = bench::PngPath();
  FilePoll watch;
  watch.Start(path.c_str(), ReadFileState(path.c_str()));
  for (auto _ : state)
    benchmark::DoNotOptimize(watch.Tick(FilePoll::kCheckSeconds));
}
BENCHMARK(BM_WatchCheck);

void BM_BareFileInfo(benchmark::State &state) {
  const std::wstring path = bench::PngPath();
  platform::FileInfo info;
  for (auto _ : state)
    benchmark::DoNotOptimize(platform::Current().GetFileInfo(path.c_str(), &info));
}
BENCHMARK(BM_BareFileInfo);

// One source, no command: 0 shows a loaded picture (no watch), 1 a cut-short file (watched).
void BM_SourceSecond(benchmark::State &state) {
  bench::BenchScene scene;
  ImageSource *source = scene.AddSource(state.range(0) == 1 ? HalfPngPath() : bench::PngPath());
  if (!source) {
    state.SkipWithError("no source");
    return;
  }
  hostlib::LogClear();
  for (auto _ : state)
    for (int frame = 0; frame < kFramesPerSecond; ++frame)
      source->Tick(kFrameSeconds);
  state.SetLabel(state.range(0) == 1 ? "watching" : "not watching");
}
BENCHMARK(BM_SourceSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
