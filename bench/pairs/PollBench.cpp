// A poll that finds the command it already applied, beside mapping, copying and unmapping
// the same 8 KiB block bare; and the Tick calls between polls, beside an empty call.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/pairs/Fixtures.h"
#include "tests/support/FakePlatform.h"

namespace {

const wchar_t kCommandBlock[] = L"JXKudovane";
const uint32_t kCommandBlockSize = 8192;

// A Tick longer than the poll interval: every call polls.
const float kPollingTick = 0.03f;

// The platform a benchmark runs on: the real backend (0) or the in-memory fake (1).
std::unique_ptr<FakePlatform> UsePlatform(const benchmark::State &state) {
  return state.range(0) == 1 ? std::make_unique<FakePlatform>() : nullptr;
}

void SetPlatformLabel(benchmark::State &state) {
  state.SetLabel(state.range(0) == 1 ? "fake" : "native");
}

void BM_PollUnchangedCommand(benchmark::State &state) {
  auto fake = UsePlatform(state);
  bench::CommandWriter writer;
  bench::BenchScene scene;
  ImageSource *source = scene.AddSource(bench::PngPath());
  if (!source || !writer.Write(L"1|" + bench::PngPath() + L"|0|0")) {
    state.SkipWithError("no source or no command block");
    return;
  }
  source->Tick(kPollingTick);  // applies the command once
  hostlib::LogClear();
  for (auto _ : state)
    source->Tick(kPollingTick);
  SetPlatformLabel(state);
}
BENCHMARK(BM_PollUnchangedCommand)->Arg(0)->Arg(1);

void BM_BareBlockRead(benchmark::State &state) {
  auto fake = UsePlatform(state);
  platform::Platform &os = platform::Current();
  platform::Handle handle = os.CreateSharedBlock(kCommandBlock, kCommandBlockSize);
  if (!handle) {
    state.SkipWithError("no command block");
    return;
  }
  static unsigned char copy[kCommandBlockSize];
  for (auto _ : state) {
    void *view = os.MapView(handle, kCommandBlockSize);
    std::memcpy(copy, view, kCommandBlockSize);
    benchmark::DoNotOptimize(copy);
    os.UnmapView(view);
  }
  os.CloseHandle(handle);
  SetPlatformLabel(state);
}
BENCHMARK(BM_BareBlockRead)->Arg(0)->Arg(1);

// A Tick of no time never reaches the poll: the work of every frame between polls.
void BM_TickBetweenPolls(benchmark::State &state) {
  bench::BenchScene scene;
  ImageSource *source = scene.AddSource(bench::PngPath());
  if (!source) {
    state.SkipWithError("no source");
    return;
  }
  for (auto _ : state)
    source->Tick(0.0f);
}
BENCHMARK(BM_TickBetweenPolls);

// The floor of any per-frame call: a virtual call into the source that does nothing.
void BM_EmptySourceCall(benchmark::State &state) {
  bench::BenchScene scene;
  ImageSource *source = scene.AddSource(bench::PngPath());
  if (!source) {
    state.SkipWithError("no source");
    return;
  }
  for (auto _ : state)
    source->EndScene();
}
BENCHMARK(BM_EmptySourceCall);

}  // namespace
