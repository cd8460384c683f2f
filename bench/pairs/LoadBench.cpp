// Loading pictures: a command that reloads a 256 by 256 PNG beside the host's texture load
// alone, and GIFs of several frame counts through the loader's Init beside libnsgif alone,
// showing the first frame only and to play. Then one frame that playback advances, beside
// libnsgif decoding that frame and the host making a texture of it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libnsgif.h>
}

#include "bench/pairs/Fixtures.h"
#include "image/ZorbanuBitmapImage.h"

namespace {

const float kPollingTick = 0.03f;
// Frame counts of the GIF benchmarks; the report plots load time against them.
const int kGifFrames[] = {1, 10, 25, 50, 100};

void BM_ApplyPngCommand(benchmark::State &state) {
  bench::CommandWriter writer;
  bench::BenchScene scene;
  ImageSource *source = scene.AddSource(bench::PngPath());
  if (!source) {
    state.SkipWithError("no source");
    return;
  }
  const std::wstring fields = L"|" + bench::PngPath() + L"|0|0";
  int id = 0;
  for (auto _ : state) {
    writer.Write(std::to_wstring(++id) + fields);
    source->Tick(kPollingTick);
    hostlib::LogClear();
  }
  if (source->GetSize().x != bench::kSide)
    state.SkipWithError("the command did not load the picture");
}
BENCHMARK(BM_ApplyPngCommand)->Unit(benchmark::kMicrosecond);

void BM_HostPngLoad(benchmark::State &state) {
  const String path(bench::PngPath().c_str());
  for (auto _ : state) {
    Texture *texture = GS->CreateTextureFromFile(path, true);
    if (!texture) {
      state.SkipWithError("the host could not load the picture");
      return;
    }
    texture->Release();
  }
}
BENCHMARK(BM_HostPngLoad)->Unit(benchmark::kMicrosecond);

// The loader's Init of a GIF, showing its first frame only or to play.
void GifInit(benchmark::State &state, bool play) {
  const int frames = int(state.range(0));
  ZorbanuBitmapImage loader;
  loader.SetPlayGif(play);
  loader.SetPath(String(bench::GifPath(frames).c_str()));
  for (auto _ : state) {
    loader.Init();
    hostlib::LogClear();
  }
  if (loader.GetSize().x != bench::kSide)
    state.SkipWithError("the loader did not load the GIF");
  state.counters["frames"] = frames;
}

void BM_GifInit(benchmark::State &state) {
  GifInit(state, false);
}

void BM_GifInitPlaying(benchmark::State &state) {
  GifInit(state, true);
}

// Bitmap callbacks on the C heap that do nothing else.
void *BareCreate(int width, int height) {
  return std::malloc(size_t(width) * size_t(height) * 4);
}
void BareDestroy(void *bitmap) {
  std::free(bitmap);
}
unsigned char *BareBuffer(void *bitmap) {
  return static_cast<unsigned char *>(bitmap);
}
void BareSetOpaque(void *, bool) {}
bool BareTestOpaque(void *) {
  return false;
}
void BareModified(void *) {}

// libnsgif alone on the same file, already in memory: the decodes the loader makes (every
// frame and frame 0 twice more for a multi-frame file; one frame, as the host's still-image
// loader decodes it, for a single-frame file).
void BM_NsgifDecode(benchmark::State &state) {
  const int frames = int(state.range(0));
  std::vector<uint8_t> bytes = bench::ReadBytes(bench::GifPath(frames));
  gif_bitmap_callback_vt callbacks = {BareCreate,    BareDestroy,    BareBuffer,
                                      BareSetOpaque, BareTestOpaque, BareModified};
  for (auto _ : state) {
    gif_animation gif;
    gif_create(&gif, &callbacks);
    gif_result result;
    do {
      result = gif_initialise(&gif, bytes.size(), bytes.data());
    } while (result == GIF_WORKING);
    if (result != GIF_OK) {
      gif_finalise(&gif);
      state.SkipWithError("libnsgif could not read the GIF");
      return;
    }
    gif_decode_frame(&gif, 0);
    if (gif.frame_count > 1) {
      for (unsigned i = 0; i < gif.frame_count; ++i)
        gif_decode_frame(&gif, i);
      gif_decode_frame(&gif, 0);
    }
    benchmark::DoNotOptimize(gif.frame_image);
    gif_finalise(&gif);
  }
  state.counters["frames"] = frames;
}

// libnsgif alone on the file in memory, initialising and decoding frame 0: what a load
// to play cannot do without.
void BM_NsgifFirstFrame(benchmark::State &state) {
  const int frames = int(state.range(0));
  std::vector<uint8_t> bytes = bench::ReadBytes(bench::GifPath(frames));
  gif_bitmap_callback_vt callbacks = {BareCreate,    BareDestroy,    BareBuffer,
                                      BareSetOpaque, BareTestOpaque, BareModified};
  for (auto _ : state) {
    gif_animation gif;
    gif_create(&gif, &callbacks);
    gif_result result;
    do {
      result = gif_initialise(&gif, bytes.size(), bytes.data());
    } while (result == GIF_WORKING);
    if (result != GIF_OK) {
      gif_finalise(&gif);
      state.SkipWithError("libnsgif could not read the GIF");
      return;
    }
    gif_decode_frame(&gif, 0);
    benchmark::DoNotOptimize(gif.frame_image);
    gif_finalise(&gif);
  }
  state.counters["frames"] = frames;
}

// Reading the file into a block of MainAllocator, as every GIF load does before libnsgif
// sees it: the part of a load to play that libnsgif alone does not do.
void BM_GifFileRead(benchmark::State &state) {
  const int frames = int(state.range(0));
  const String path(bench::GifPath(frames).c_str());
  for (auto _ : state) {
    XFile file;
    if (!file.Open(path, XFILE_READ, XFILE_OPENEXISTING)) {
      state.SkipWithError("cannot open the GIF");
      return;
    }
    const unsigned size = unsigned(file.GetFileSize());
    void *bytes = Allocate(size);
    benchmark::DoNotOptimize(file.Read(bytes, size));
    Free(bytes);
  }
  state.counters["frames"] = frames;
}
BENCHMARK(BM_GifFileRead)->Arg(100)->Unit(benchmark::kMillisecond);

// Frames of the GIF whose playback the advance benchmarks step through, and its delay.
const int kAdvanceFrames = 10;
const float kFrameDelaySeconds = 0.04f;

// A copy of a texture's pixels; empty for no texture.
std::vector<uint8_t> Pixels(const Texture *texture) {
  if (!texture)
    return {};
  const uint8_t *pixels = hostlib::TexturePixels(texture);
  return std::vector<uint8_t>(pixels, pixels + size_t(texture->Width()) * texture->Height() * 4);
}

// One frame of playback: the Advance that brings the next frame due, with its decode and
// the texture that replaces the last one.
void BM_GifAdvance(benchmark::State &state) {
  ZorbanuBitmapImage loader;
  loader.SetPlayGif(true);
  loader.SetPath(String(bench::GifPath(kAdvanceFrames).c_str()));
  loader.Init();
  for (auto _ : state)
    loader.Advance(kFrameDelaySeconds);
  // Each frame has its own pattern: two frames in a row differ.
  const std::vector<uint8_t> before = Pixels(loader.GetTexture());
  loader.Advance(kFrameDelaySeconds);
  loader.Advance(kFrameDelaySeconds);
  if (before.empty() || Pixels(loader.GetTexture()) == before)
    state.SkipWithError("playback did not advance");
}
BENCHMARK(BM_GifAdvance)->Unit(benchmark::kMicrosecond);

// libnsgif decoding the next frame of the same file and the host making a texture of it.
void BM_NsgifAdvance(benchmark::State &state) {
  std::vector<uint8_t> bytes = bench::ReadBytes(bench::GifPath(kAdvanceFrames));
  gif_bitmap_callback_vt callbacks = {BareCreate,    BareDestroy,    BareBuffer,
                                      BareSetOpaque, BareTestOpaque, BareModified};
  gif_animation gif;
  gif_create(&gif, &callbacks);
  gif_result result;
  do {
    result = gif_initialise(&gif, bytes.size(), bytes.data());
  } while (result == GIF_WORKING);
  if (result != GIF_OK) {
    gif_finalise(&gif);
    state.SkipWithError("libnsgif could not read the GIF");
    return;
  }
  unsigned frame = 0;
  gif_decode_frame(&gif, frame);
  Texture *texture = nullptr;
  for (auto _ : state) {
    frame = (frame + 1) % gif.frame_count;
    gif_decode_frame(&gif, frame);
    if (texture)
      texture->Release();
    texture = GS->CreateTexture(gif.width, gif.height, GS_RGBA, gif.frame_image, false, false);
  }
  if (texture)
    texture->Release();
  gif_finalise(&gif);
}
BENCHMARK(BM_NsgifAdvance)->Unit(benchmark::kMicrosecond);

void GifFrameCounts(benchmark::internal::Benchmark *benchmark) {
  for (int frames : kGifFrames)
    benchmark->Arg(frames);
  benchmark->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_GifInit)->Apply(GifFrameCounts);
BENCHMARK(BM_NsgifDecode)->Apply(GifFrameCounts);
BENCHMARK(BM_GifInitPlaying)->Apply(GifFrameCounts);
BENCHMARK(BM_NsgifFirstFrame)->Apply(GifFrameCounts);

}  // namespace
