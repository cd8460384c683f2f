// What the thread that calls the source spends while pictures change and GIFs play at
// broadcast sizes, in a frame loop paced at 60 fps of real time: the Ticks from a command to
// its picture shown, the Tick that advances a playing GIF, and the GIF frames shown late.
// Beside them, the bare limit of that thread: the host making the same texture from pixels.
// Tick times are counters in nanoseconds; the report divides them by the texture creation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/pairs/Fixtures.h"
#include "bench/pairs/PacedFrames.h"
#include "bench/pairs/Pictures.h"

namespace {

const int kGifFrames = 50;
const double kGifFrameSeconds = 0.04;
// Longest wait for a picture to show before the benchmark gives up.
const double kShowTimeoutSeconds = 10.0;

// A source showing path, its pictures loaded in the background where the source can (a
// setting older sources ignore), GIFs playing; nullptr, the benchmark skipped, without one.
ImageSource *AddPacedSource(benchmark::State &state, bench::BenchScene &scene, const std::wstring &path) {
  ImageSource *source = scene.AddSource(path, {{L"loadInBackground", 1}, {L"playGif", 1}});
  if (!source)
    state.SkipWithError("no source");
  return source;
}

// The Ticks of one picture change: the longest of them and of the Renders, and how many
// frames it took; shown is false when the picture never showed.
struct Change {
  bool shown = false;
  int64_t longestTickNs = 0;
  int64_t longestRenderNs = 0;
  int64_t showTickNs = 0;  // the Tick before the Render that first draws the picture
  int frames = 0;
};

// Runs frames until a Render draws a frame of picture.
Change RunUntilShown(bench::PacedFrames &frames, const bench::Picture &picture) {
  Change change;
  const auto giveUp = bench::Clock::now() + std::chrono::duration_cast<bench::Clock::duration>(
                                                std::chrono::duration<double>(kShowTimeoutSeconds));
  while (!change.shown && bench::Clock::now() < giveUp) {
    const bench::FrameResult frame = frames.Next();
    change.longestTickNs = std::max(change.longestTickNs, frame.tickNs);
    change.longestRenderNs = std::max(change.longestRenderNs, frame.renderNs);
    ++change.frames;
    change.shown = picture.FrameShownBy(frame.drawn) >= 0;
    change.showTickNs = frame.tickNs;
  }
  return change;
}

// Command number command names picture; frames run until it shows.
Change Commanded(bench::CommandWriter &writer, bench::PacedFrames &frames, const bench::Picture &picture,
                 int command) {
  writer.Write(std::to_wstring(command) + L"|" + picture.path + L"|0|0");
  const Change change = RunUntilShown(frames, picture);
  hostlib::LogClear();
  return change;
}

// Commands alternating between the two pictures of pair, one change an iteration. Counters:
// longest_tick_ns, the median over changes of each one's longest Tick (worst_tick_ns the
// longest of all), show_tick_ns the median of the Ticks that show the new picture,
// longest_render_ns the longest Render, frames_to_show the mean frames, fileBytes the first
// picture's file size.
void CommandChanges(benchmark::State &state, const bench::PicturePair &pair) {
  bench::CommandWriter writer;
  bench::BenchScene scene;
  ImageSource *source = AddPacedSource(state, scene, pair.first.path);
  if (!source)
    return;
  bench::PacedFrames frames(source);
  int command = 0;
  // One change to each picture first, untimed: as the bare limit's first textures, the first
  // of a run find no memory of their size yet.
  for (const bench::Picture *next : {&pair.second, &pair.first}) {
    if (!Commanded(writer, frames, *next, ++command).shown) {
      state.SkipWithError("the commanded picture never showed");
      return;
    }
  }
  std::vector<int64_t> longestTicks, showTicks;
  int64_t longestRender = 0, frameSum = 0;
  for (auto _ : state) {
    const bench::Picture &next = longestTicks.size() % 2 == 0 ? pair.second : pair.first;
    const Change change = Commanded(writer, frames, next, ++command);
    if (!change.shown) {
      state.SkipWithError("the commanded picture never showed");
      return;
    }
    longestTicks.push_back(change.longestTickNs);
    showTicks.push_back(change.showTickNs);
    longestRender = std::max(longestRender, change.longestRenderNs);
    frameSum += change.frames;
  }
  state.counters["longest_tick_ns"] = bench::Median(longestTicks);
  state.counters["worst_tick_ns"] = double(*std::max_element(longestTicks.begin(), longestTicks.end()));
  state.counters["show_tick_ns"] = bench::Median(showTicks);
  state.counters["longest_render_ns"] = double(longestRender);
  state.counters["frames_to_show"] = double(frameSum) / double(longestTicks.size());
  state.counters["fileBytes"] = double(bench::ReadBytes(pair.first.path).size());
}

// Argument: the picture's height, 1080 or 2160 (16:9).
void BM_StillCommandTicks(benchmark::State &state) {
  const int height = int(state.range(0));
  CommandChanges(state, bench::PngPair(height * 16 / 9, height));
}
BENCHMARK(BM_StillCommandTicks)->Arg(1080)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillCommandTicks)->Arg(2160)->Iterations(16)->Unit(benchmark::kMillisecond);

// A command naming a 50-frame GIF to play, to its first frame shown.
void BM_GifCommandTicks(benchmark::State &state) {
  CommandChanges(state, bench::GifPair(1920, 1080, kGifFrames));
}
BENCHMARK(BM_GifCommandTicks)->Iterations(24)->Unit(benchmark::kMillisecond);

// A playing animation, one frame advance an iteration: the Tick before the Render that first
// draws a new frame. Counters: advance_tick_ns the median of those Ticks, worst_tick_ns the
// longest.
void AdvanceTicks(benchmark::State &state, const bench::Picture &gif) {
  bench::BenchScene scene;
  ImageSource *source = AddPacedSource(state, scene, gif.path);
  if (!source)
    return;
  bench::PacedFrames frames(source);
  int shown = gif.FrameShownBy(frames.Next().drawn);
  std::vector<int64_t> advanceTicks;
  for (auto _ : state) {
    const auto giveUp = bench::Clock::now() + std::chrono::duration_cast<bench::Clock::duration>(
                                                  std::chrono::duration<double>(kShowTimeoutSeconds));
    bench::FrameResult frame;
    int now = shown;
    while (now == shown && bench::Clock::now() < giveUp) {
      frame = frames.Next();
      now = gif.FrameShownBy(frame.drawn);
    }
    if (now == shown || now < 0) {
      state.SkipWithError("playback did not advance to a frame of the animation");
      return;
    }
    shown = now;
    advanceTicks.push_back(frame.tickNs);
  }
  hostlib::LogClear();
  state.counters["advance_tick_ns"] = bench::Median(advanceTicks);
  state.counters["worst_tick_ns"] = double(*std::max_element(advanceTicks.begin(), advanceTicks.end()));
}
void BM_GifAdvanceTicks(benchmark::State &state) {
  AdvanceTicks(state, bench::GifPair(1920, 1080, kGifFrames).first);
}
BENCHMARK(BM_GifAdvanceTicks)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_WebpAdvanceTicks(benchmark::State &state) {
  AdvanceTicks(state, bench::WebpPlasma(1920, 1080, 10));
}
BENCHMARK(BM_WebpAdvanceTicks)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_ApngAdvanceTicks(benchmark::State &state) {
  AdvanceTicks(state, bench::ApngPlasma(1920, 1080, 10));
}
BENCHMARK(BM_ApngAdvanceTicks)->Iterations(100)->Unit(benchmark::kMillisecond);

// Ten seconds of a playing 25 fps GIF. A frame's due time is its place on the GIF's
// timeline from the start of playing (the first frame of the loop), in real time; it is
// late when the Render that first draws it returns more than one 60 fps frame after that.
// Counters: late_frames, skipped_frames (due and never drawn), worst_lateness_ns,
// frames_shown.
void BM_GifLateFrames(benchmark::State &state) {
  const bench::Picture &gif = bench::GifPair(1920, 1080, kGifFrames).first;
  const int loopFrames = int(10.0 / bench::kFrameSeconds + 0.5);
  int64_t late = 0, skipped = 0, shownCount = 0;
  double worstLateness = -1.0;
  for (auto _ : state) {
    bench::BenchScene scene;
    ImageSource *source = AddPacedSource(state, scene, gif.path);
    if (!source)
      return;
    bench::PacedFrames frames(source);
    int64_t lastPlace = -1;  // place on the timeline of the last frame drawn
    int lastIndex = -1, plays = 0;
    for (int i = 0; i < loopFrames; ++i) {
      const bench::FrameResult frame = frames.Next();
      const int index = gif.FrameShownBy(frame.drawn);
      if (index < 0 || index == lastIndex)
        continue;
      if (index < lastIndex)
        ++plays;
      lastIndex = index;
      const int64_t place = int64_t(plays) * kGifFrames + index;
      skipped += place - lastPlace - 1;
      lastPlace = place;
      ++shownCount;
      const double lateness = std::chrono::duration<double>(frame.shownAt - frames.Start()).count() -
                              double(place) * kGifFrameSeconds;
      worstLateness = std::max(worstLateness, lateness);
      if (lateness > bench::kFrameSeconds)
        ++late;
    }
    hostlib::LogClear();
  }
  state.counters["late_frames"] = double(late) / double(state.iterations());
  state.counters["skipped_frames"] = double(skipped) / double(state.iterations());
  state.counters["frames_shown"] = double(shownCount) / double(state.iterations());
  state.counters["worst_lateness_ns"] = worstLateness * 1e9;
}
BENCHMARK(BM_GifLateFrames)->Iterations(1)->Unit(benchmark::kSecond);

// Pixels as a decode leaves them: an allocation of their own, every byte just written.
std::unique_ptr<uint8_t[]> DecodedPixels(size_t size, uint32_t seed) {
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[size]);
  uint32_t state = seed | 1u;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    state ^= state << 13;  // xorshift: noise at the cost of a few instructions a pixel
    state ^= state >> 17;
    state ^= state << 5;
    std::memcpy(pixels.get() + i, &state, 4);
  }
  return pixels;
}

// Waits for the next frame of a loop paced at 60 fps from start: right after it, a Tick
// runs on a thread just woken, as in PacedFrames.
void WaitForNextFrame(bench::Clock::time_point start) {
  const auto frame =
      std::chrono::duration_cast<bench::Clock::duration>(std::chrono::duration<double>(bench::kFrameSeconds));
  const auto passed = bench::Clock::now() - start;
  std::this_thread::sleep_until(start + (passed / frame + 1) * frame);
}

// The bare limit: the host making a texture of width by height pixels, with mipmaps as a
// still picture's texture (1) or without, as a GIF frame's (0), as the Tick that swaps
// pictures makes it: in a frame loop paced at 60 fps, right after the frame's wait, from
// pixels another thread just decoded into memory of their own, right after the texture
// before it was given back. Only CreateTexture is timed; making the pixels, freeing them
// and releasing the texture before are not. Counter: median_ns, the median creation.
void BM_TextureCreation(benchmark::State &state) {
  const unsigned width = unsigned(state.range(0)), height = unsigned(state.range(1));
  const bool mipmaps = state.range(2) != 0;
  const size_t size = size_t(width) * height * 4;
  Texture *shown = nullptr;
  uint32_t seed = 0;
  const auto start = bench::Clock::now();
  std::vector<int64_t> creations;
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> pixels;
    std::thread decoder([&] { pixels = DecodedPixels(size, ++seed); });
    decoder.join();
    WaitForNextFrame(start);
    if (shown)
      shown->Release();
    const auto created = bench::Clock::now();
    shown = GS->CreateTexture(width, height, GS_RGBA, pixels.get(), mipmaps, false);
    const auto end = bench::Clock::now();
    if (!shown) {
      state.SkipWithError("the host made no texture");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - created).count());
    creations.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - created).count());
  }
  if (shown)
    shown->Release();
  state.counters["median_ns"] = bench::Median(creations);
}
BENCHMARK(BM_TextureCreation)
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({1920, 1080, 0})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same bare limit with pixels decoded as a playing animation's frames are, ahead of
// their turn: made eight frames before the one shown (as many 1920x1080 frames as the player
// decodes ahead), so that the frames decoded since have passed through the caches. Only
// CreateTexture is timed. Counter: median_ns.
void BM_TextureCreationDecodedAhead(benchmark::State &state) {
  const unsigned width = unsigned(state.range(0)), height = unsigned(state.range(1));
  const size_t size = size_t(width) * height * 4;
  const size_t ahead = 8;
  std::vector<std::unique_ptr<uint8_t[]>> frames(ahead);
  uint32_t seed = 0;
  for (auto &frame : frames)
    frame = DecodedPixels(size, ++seed);
  Texture *shown = nullptr;
  size_t next = 0;
  const auto start = bench::Clock::now();
  std::vector<int64_t> creations;
  for (auto _ : state) {
    WaitForNextFrame(start);
    if (shown)
      shown->Release();
    const auto created = bench::Clock::now();
    shown = GS->CreateTexture(width, height, GS_RGBA, frames[next].get(), false, false);
    const auto end = bench::Clock::now();
    if (!shown) {
      state.SkipWithError("the host made no texture");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - created).count());
    creations.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - created).count());
    // The shown frame's buffer takes the frame eight ahead, on another thread.
    std::thread decoder([&] { frames[next] = DecodedPixels(size, ++seed); });
    decoder.join();
    next = (next + 1) % ahead;
  }
  if (shown)
    shown->Release();
  state.counters["median_ns"] = bench::Median(creations);
}
BENCHMARK(BM_TextureCreationDecodedAhead)
    ->Args({1920, 1080})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
