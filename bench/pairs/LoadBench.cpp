// Loading pictures: a command that reloads a 256 by 256 PNG beside the host's texture load
// alone, and LZW-compressed GIFs of several frame counts through the loader's Init beside
// libnsgif alone, showing the first frame only and to play, with the same 100 frames stored
// uncompressed as the worst case. Then one frame that playback advances, beside libnsgif
// decoding that frame and the host making a texture of it.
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
#include "tests/support/NsgifHeap.h"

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

// The GIF file's size, as a counter of the benchmark.
void CountFileBytes(benchmark::State &state, const std::wstring &path) {
  state.counters["fileBytes"] = double(bench::ReadBytes(path).size());
}

// The loader's Init of a GIF, showing its first frame only or to play.
void GifInit(benchmark::State &state, bool play, bench::GifStorage storage) {
  const int frames = int(state.range(0));
  const std::wstring path = bench::GifPath(frames, storage);
  ZorbanuBitmapImage loader;
  LoadOptions options;
  options.playAnimation = play;
  for (auto _ : state) {
    loader.Load(String(path.c_str()), options);
    hostlib::LogClear();
  }
  if (loader.GetSize().x != bench::kSide)
    state.SkipWithError("the loader did not load the GIF");
  state.counters["frames"] = frames;
  CountFileBytes(state, path);
}

void BM_GifInit(benchmark::State &state) {
  GifInit(state, false, bench::GifStorage::Lzw);
}

void BM_GifInitPlaying(benchmark::State &state) {
  GifInit(state, true, bench::GifStorage::Lzw);
}

// The worst case: the same pictures stored without compression, a file several times larger.
void BM_GifInitPlayingUncompressed(benchmark::State &state) {
  GifInit(state, true, bench::GifStorage::Uncompressed);
}

// libnsgif alone on the same file, already in memory: the decodes the loader makes (every
// frame and frame 0 twice more for a multi-frame file; one frame, as the host's still-image
// loader decodes it, for a single-frame file).
void BM_NsgifDecode(benchmark::State &state) {
  const int frames = int(state.range(0));
  std::vector<uint8_t> bytes = bench::ReadBytes(bench::GifPath(frames));
  for (auto _ : state) {
    gif_animation gif;
    if (!nsgifheap::Initialise(&gif, bytes.data(), bytes.size())) {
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

// The file's bytes read into one block of MainAllocator through XFile, as every GIF load
// reads them; no bytes when the file cannot be opened.
class FileBlock {
public:
  explicit FileBlock(const String &path) {
    XFile file;
    if (!file.Open(path, XFILE_READ, XFILE_OPENEXISTING))
      return;
    const unsigned size = unsigned(file.GetFileSize());
    bytes_ = static_cast<uint8_t *>(Allocate(size));
    size_ = bytes_ ? file.Read(bytes_, size) : 0;
  }
  ~FileBlock() { Free(bytes_); }
  FileBlock(const FileBlock &) = delete;
  FileBlock &operator=(const FileBlock &) = delete;

  uint8_t *Bytes() const { return bytes_; }
  size_t Size() const { return size_; }

private:
  uint8_t *bytes_ = nullptr;
  size_t size_ = 0;
};

// libnsgif alone: gif_initialise over bytes already in memory, then frame 0; false when
// libnsgif cannot read them.
bool NsgifInitialiseAndFirstFrame(uint8_t *bytes, size_t size) {
  gif_animation gif;
  const bool read = nsgifheap::Initialise(&gif, bytes, size);
  if (read)
    gif_decode_frame(&gif, 0);
  benchmark::DoNotOptimize(gif.frame_image);
  gif_finalise(&gif);
  return read;
}

// libnsgif alone on the file in memory, initialising and decoding frame 0: what a load
// to play cannot do without.
void NsgifFirstFrame(benchmark::State &state, bench::GifStorage storage) {
  const int frames = int(state.range(0));
  const std::wstring path = bench::GifPath(frames, storage);
  std::vector<uint8_t> bytes = bench::ReadBytes(path);
  for (auto _ : state) {
    if (!NsgifInitialiseAndFirstFrame(bytes.data(), bytes.size())) {
      state.SkipWithError("libnsgif could not read the GIF");
      return;
    }
  }
  state.counters["frames"] = frames;
  CountFileBytes(state, path);
}

void BM_NsgifFirstFrame(benchmark::State &state) {
  NsgifFirstFrame(state, bench::GifStorage::Lzw);
}

void BM_NsgifFirstFrameUncompressed(benchmark::State &state) {
  NsgifFirstFrame(state, bench::GifStorage::Uncompressed);
}

// Reading the file into a block of MainAllocator, as every GIF load does before libnsgif
// sees it: the part of a load to play that libnsgif alone does not do.
void GifFileRead(benchmark::State &state, bench::GifStorage storage) {
  const int frames = int(state.range(0));
  const std::wstring path = bench::GifPath(frames, storage);
  const String file(path.c_str());
  for (auto _ : state) {
    FileBlock block(file);
    if (!block.Bytes()) {
      state.SkipWithError("cannot read the GIF");
      return;
    }
    benchmark::DoNotOptimize(block.Bytes());
  }
  state.counters["frames"] = frames;
  CountFileBytes(state, path);
}

void BM_GifFileRead(benchmark::State &state) {
  GifFileRead(state, bench::GifStorage::Lzw);
}

void BM_GifFileReadUncompressed(benchmark::State &state) {
  GifFileRead(state, bench::GifStorage::Uncompressed);
}

// The read and libnsgif in one go, as the load makes them: libnsgif then works on bytes that
// the read has just brought in, not on bytes it has gone over again and again.
void NsgifFirstFrameAfterRead(benchmark::State &state, bench::GifStorage storage) {
  const int frames = int(state.range(0));
  const std::wstring path = bench::GifPath(frames, storage);
  const String file(path.c_str());
  for (auto _ : state) {
    FileBlock block(file);
    if (!NsgifInitialiseAndFirstFrame(block.Bytes(), block.Size())) {
      state.SkipWithError("libnsgif could not read the GIF");
      return;
    }
  }
  state.counters["frames"] = frames;
  CountFileBytes(state, path);
}

void BM_NsgifFirstFrameAfterRead(benchmark::State &state) {
  NsgifFirstFrameAfterRead(state, bench::GifStorage::Lzw);
}

void BM_NsgifFirstFrameAfterReadUncompressed(benchmark::State &state) {
  NsgifFirstFrameAfterRead(state, bench::GifStorage::Uncompressed);
}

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
  LoadOptions options;
  options.playAnimation = true;
  loader.Load(String(bench::GifPath(kAdvanceFrames).c_str()), options);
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
  gif_animation gif;
  if (!nsgifheap::Initialise(&gif, bytes.data(), bytes.size())) {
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
// The 100-frame playing load taken apart: the file read, and the read with libnsgif after
// it, for the compressed file and the uncompressed worst case.
BENCHMARK(BM_GifInitPlayingUncompressed)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NsgifFirstFrameUncompressed)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifFileRead)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifFileReadUncompressed)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NsgifFirstFrameAfterRead)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NsgifFirstFrameAfterReadUncompressed)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
