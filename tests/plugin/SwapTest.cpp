// The Tick that shows a picture loaded in the background makes its texture and keeps the
// one it replaced; the next Tick gives that back, and the old picture's memory is freed on
// the decode worker. Every way a source ends gives back what still waits, on the host
// thread that owns the source. Tests wait for the worker to be idle, never for a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "image/worker/DecodeWorker.h"
#include "plugin/Callbacks.h"
#include "source/VoteImageSource.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/support/GifWriter.h"
#include "tests/support/Pace.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkerGate.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Forwards to the host's graphics while alive, counting the textures made and keeping, for
// each thread, the last one it made.
class CountingGraphics : public GraphicsSystem {
public:
  CountingGraphics() : real_(GS) { GS = this; }
  ~CountingGraphics() override { GS = real_; }

  Shader *CreatePixelShaderFromFile(const wchar_t *path) override {
    return real_->CreatePixelShaderFromFile(path);
  }
  Texture *CreateTexture(unsigned width, unsigned height, int colorFormat, const void *pixels,
                         bool buildMipMaps, bool isStatic) override {
    return Made(real_->CreateTexture(width, height, colorFormat, pixels, buildMipMaps, isStatic));
  }
  Texture *CreateTextureFromFile(const wchar_t *path, bool buildMipMaps) override {
    return Made(real_->CreateTextureFromFile(path, buildMipMaps));
  }
  Shader *GetCurrentPixelShader() override { return real_->GetCurrentPixelShader(); }
  void LoadPixelShader(Shader *shader) override { real_->LoadPixelShader(shader); }
  void DrawSprite(Texture *texture, uint32_t color, float x1, float y1, float x2, float y2) override {
    real_->DrawSprite(texture, color, x1, y1, x2, y2);
  }

  // Textures made since the last call; then 0 again.
  int TakeMade() { return made_.exchange(0); }
  // The last texture the calling thread made.
  static const Texture *LastMadeHere() { return lastMade_; }

private:
  Texture *Made(Texture *texture) {
    if (texture) {
      ++made_;
      lastMade_ = texture;
    }
    return texture;
  }

  GraphicsSystem *real_;
  std::atomic<int> made_{0};
  static thread_local const Texture *lastMade_;
};
thread_local const Texture *CountingGraphics::lastMade_ = nullptr;

// The texture is live in the host: not released yet.
bool Live(const Texture *texture) {
  return hostlib::TexturePixels(texture) != nullptr;
}

class SwapTest : public SceneFixture {
protected:
  SwapTest() {
    sceneElement.SetString(L"sceneGuid", L"{5CE4B000-0000-0000-0000-000000000022}");
    fake.nativeFiles = true;
    data->SetInt(L"loadInBackground", 1);
    startBytes = MainAllocator->LiveBytes();
  }
  ~SwapTest() override {
    worker.WaitIdle();
    VoteImageSource::OpenBackgroundLoads();  // a case that stopped it leaves it taking loads
  }

  // A source showing a 16 by 8 PNG, loaded on this thread; its texture is graphics' last.
  SourcePtr ShowingFirst() {
    data->SetString(L"path", Png("first.png", 16, 8).c_str());
    SourcePtr source(CreateSource(data));
    EXPECT_NE(source, nullptr);
    return source;
  }
  // The host changes the path, a load on the worker, and waits for it to be ready to show.
  void LoadReady(ImageSource &source, const std::wstring &path) {
    data->SetString(L"path", path.c_str());
    source.UpdateSettings();
    worker.WaitIdle();
  }
  std::wstring Png(const std::string &name, int width, int height) {
    WritePng(folder.File(name), width, height, 0xFF336699u);
    return folder.WideFile(name);
  }
  // Everything the source held is back: no texture live, the host's memory as before it.
  void ExpectAllGiven() {
    worker.WaitIdle();
    EXPECT_EQ(hostlib::LiveTextures(), 0);
    EXPECT_EQ(MainAllocator->LiveBytes(), startBytes);
  }

  CountingGraphics graphics;
  TempFolder folder{"plugin-swap"};
  size_t startBytes = 0;
  WorkerGate worker;  // the module's
};

// ---- the swap and the Tick after it ----

struct NextCase {
  const char *name;
  // Writes the next picture into folder; its path.
  std::function<std::wstring(const TempFolder &)> write;
  int playGif;
  float width;  // the natural width it shows with
};
void PrintTo(const NextCase &c, std::ostream *out) {
  *out << c.name;
}

std::wstring WriteGif(const TempFolder &folder) {
  gifwriter::Image image = gifwriter::SolidSquare(24, 3);
  for (gifwriter::Frame &frame : image.frames)
    frame.control = true, frame.delay = 4;
  EXPECT_TRUE(gifwriter::WriteFile(folder.File("next.gif"), gifwriter::Encode(image)));
  return folder.WideFile("next.gif");
}

const NextCase kNextCases[] = {
    {"DecodedPng",
     [](const TempFolder &folder) {
       WritePng(folder.File("next.png"), 40, 20, 0xFF405060u);
       return folder.WideFile("next.png");
     },
     1, 40.0f},
    // A format the worker leaves to the host's own file loader.
    {"HostLoadedBmp",
     [](const TempFolder &folder) {
       const std::vector<uint8_t> pixels(30 * 10 * 4, 0x80);
       EXPECT_TRUE(stbi_write_bmp(folder.File("next.bmp").c_str(), 30, 10, 4, pixels.data()));
       return folder.WideFile("next.bmp");
     },
     1, 30.0f},
    {"PlayingGif", WriteGif, 1, 24.0f},
    {"GifFirstFrameOnly", WriteGif, 0, 24.0f},
    {"MissingFileShowsTheErrorTexture", [](const TempFolder &folder) { return folder.WideFile("none.png"); },
     1, 32.0f},
};

class SwapTickTest : public SwapTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(SwapTickTest, MakesTheNewTextureAndTheNextTickGivesTheOldBack) {
  const NextCase &c = GetParam();
  SourcePtr source = ShowingFirst();
  const Texture *old = CountingGraphics::LastMadeHere();
  ASSERT_TRUE(Live(old));
  data->SetInt(L"playGif", c.playGif);
  LoadReady(*source, c.write(folder));
  graphics.TakeMade();

  worker.Hold();
  source->Tick(0.0f);
  EXPECT_EQ(source->GetSize().x, c.width);
  EXPECT_EQ(graphics.TakeMade(), 1);
  EXPECT_TRUE(Live(old));
  EXPECT_EQ(hostlib::LiveTextures(), 2);
  EXPECT_GE(worker.Queued(), 1u);  // the finished load's memory, at least, freed there
  worker.Release();
  worker.WaitIdle();

  source->Tick(0.0f);
  EXPECT_EQ(graphics.TakeMade(), 0);
  EXPECT_FALSE(Live(old));
  EXPECT_EQ(hostlib::LiveTextures(), 1);
  EXPECT_EQ(source->GetSize().x, c.width);
  source.reset();
  ExpectAllGiven();
}

INSTANTIATE_TEST_SUITE_P(Pictures, SwapTickTest, ::testing::ValuesIn(kNextCases), CaseName());

// Commands in consecutive polls, each load ready by the next Tick: every Tick gives back at
// most the one texture the Tick before replaced, and no more than two are ever live.
TEST_F(SwapTest, BackToBackSwapsKeepAtMostOneTextureWaiting) {
  SourcePtr source = ShowingFirst();
  for (int i = 1; i <= 6; ++i) {
    LoadReady(*source, Png("p" + std::to_string(i) + ".png", 10 + i, 4));
    source->Tick(0.0f);
    EXPECT_EQ(source->GetSize().x, float(10 + i));
    EXPECT_EQ(hostlib::LiveTextures(), 2) << i;
  }
  source->Tick(0.0f);
  EXPECT_EQ(hostlib::LiveTextures(), 1);
  source.reset();
  ExpectAllGiven();
}

// ---- every end gives back what waits ----

struct EndCase {
  const char *name;
  // After the swap Tick, before another: how the source's life goes on and ends.
  std::function<void(SourcePtr &source, XElement &data)> end;
};
void PrintTo(const EndCase &c, std::ostream *out) {
  *out << c.name;
}

const EndCase kEndCases[] = {
    {"SourceDestroyed", [](SourcePtr &source, XElement &) { source.reset(); }},
    // As UnloadPlugin: sources go, then the worker stops with the old memory's job queued.
    {"SourceDestroyedThenWorkerStopped",
     [](SourcePtr &source, XElement &) {
       source.reset();
       VoteImageSource::StopBackgroundLoads();
     }},
    {"WorkerStoppedThenSourceTickedAndDestroyed",
     [](SourcePtr &source, XElement &) {
       VoteImageSource::StopBackgroundLoads();
       source->Tick(0.0f);
       source.reset();
     }},
    // A load on this thread first releases the texture shown, as the text orders it; the
    // one waiting still goes at the next Tick.
    {"LoadOnThisThreadThenTick",
     [](SourcePtr &source, XElement &data) {
       data.SetInt(L"loadInBackground", 0);
       source->UpdateSettings();
       EXPECT_EQ(hostlib::LiveTextures(), 2);
       source->Tick(0.0f);
       EXPECT_EQ(hostlib::LiveTextures(), 1);
       source.reset();
     }},
};

class SwapEndTest : public SwapTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SwapEndTest, GivesBackTheTextureThatWaitsAndTheOldMemory) {
  SourcePtr source = ShowingFirst();
  const Texture *old = CountingGraphics::LastMadeHere();
  LoadReady(*source, Png("next.png", 40, 20));
  source->Tick(0.0f);
  ASSERT_TRUE(Live(old));
  GetParam().end(source, *data);
  EXPECT_FALSE(Live(old));
  ExpectAllGiven();
}

INSTANTIATE_TEST_SUITE_P(Ends, SwapEndTest, ::testing::ValuesIn(kEndCases), CaseName());

// The worker stopped (the module unloading) before a finished load shows: the swap frees the
// old memory on this thread, none of it on the worker, and the next Tick gives the texture back.
TEST_F(SwapTest, WorkerStoppedBeforeTheSwapFreesOnThisThread) {
  SourcePtr source = ShowingFirst();
  const Texture *old = CountingGraphics::LastMadeHere();
  LoadReady(*source, Png("next.png", 40, 20));
  VoteImageSource::StopBackgroundLoads();
  source->Tick(0.0f);
  EXPECT_EQ(worker.Queued(), 0u);  // nothing of it left to the worker
  EXPECT_EQ(source->GetSize().x, 40.0f);
  EXPECT_TRUE(Live(old));
  source->Tick(0.0f);
  EXPECT_FALSE(Live(old));
  source.reset();
  ExpectAllGiven();
}

// ---- two host threads ----

// Each thread makes a source of its own data outside any scene and swaps its picture back
// and forth: on each thread the swap Tick keeps the texture it replaced and the thread's
// next Tick gives it back. Run under ThreadSanitizer too.
TEST(SwapTwoThreadsTest, EachThreadsSwapsGiveBackTheirOwnTextures) {
  hostlib::LogToStderr(false);
  WorkerGate worker;  // the module's
  TempFolder folder("plugin-swap-threads");
  CountingGraphics graphics;
  const size_t startBytes = MainAllocator->LiveBytes();
  // WritePng draws on the host's one canvas: the files are written before the threads start.
  // Each thread's pictures have colours of their own: a texture the other thread makes may
  // take the address of one just released, and is then told apart by its pixels.
  const uint32_t colours[2][2] = {{0xFF102030u, 0xFF405060u}, {0xFF708090u, 0xFFA0B0C0u}};
  const char *const names[2] = {"first", "second"};
  for (int t = 0; t < 2; ++t) {
    WritePng(folder.File(names[t] + std::string("-narrow.png")), 8, 4, colours[t][0]);
    WritePng(folder.File(names[t] + std::string("-wide.png")), 24, 4, colours[t][1]);
  }
  // Whether texture is live with the pixels it had when pixel was taken from it.
  auto liveAsBefore = [](const Texture *texture, const std::vector<uint8_t> &pixel) {
    const uint8_t *pixels = hostlib::TexturePixels(texture);
    return pixels && std::equal(pixel.begin(), pixel.end(), pixels);
  };
  auto swaps = [&folder, &liveAsBefore](const std::string &name) {
    XElement data(L"data");
    data.SetString(L"path", folder.WideFile(name + "-narrow.png").c_str());
    data.SetInt(L"loadInBackground", 1);
    SourcePtr source(CreateSource(&data));
    ASSERT_NE(source, nullptr);
    for (int i = 0; i < 20; ++i) {
      const bool wide = i % 2 == 0;
      const Texture *old = CountingGraphics::LastMadeHere();
      const uint8_t *oldPixels = hostlib::TexturePixels(old);
      ASSERT_NE(oldPixels, nullptr);
      const std::vector<uint8_t> oldPixel(oldPixels, oldPixels + 4);
      data.SetString(L"path", folder.WideFile(name + (wide ? "-wide.png" : "-narrow.png")).c_str());
      source->UpdateSettings();
      // Waits for the picture: a load the worker lost never shows, and the test times out.
      while (source->GetSize().x != (wide ? 24.0f : 8.0f)) {
        source->Tick(0.0f);
        PauseBetweenRounds();
      }
      EXPECT_TRUE(liveAsBefore(old, oldPixel)) << name << " " << i;
      source->Tick(0.0f);
      EXPECT_FALSE(liveAsBefore(old, oldPixel)) << name << " " << i;
    }
  };
  std::thread first(swaps, names[0]);
  std::thread second(swaps, names[1]);
  first.join();
  second.join();
  worker.WaitIdle();
  EXPECT_EQ(hostlib::LiveTextures(), 0);
  EXPECT_EQ(MainAllocator->LiveBytes(), startBytes);
  hostlib::LogToStderr(true);
}

}  // namespace
