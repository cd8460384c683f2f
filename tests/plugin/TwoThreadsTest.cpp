// Two host threads, each driving a source of its own with loads in the background: one
// ticks a GIF that plays ahead, the other changes its source's path and ticks it until the
// picture shows. Every load finishes, on both; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "image/worker/DecodeWorker.h"
#include "plugin/Callbacks.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/support/GifWriter.h"
#include "tests/support/Pace.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkerGate.h"

namespace {

// Sources of data elements of their own, outside any scene: neither reads a command.
TEST(TwoHostThreadsTest, EveryLoadOfTwoSourcesOnTwoThreadsFinishes) {
  hostlib::LogToStderr(false);
  WorkerGate worker;  // the module's
  TempFolder folder("plugin-two-threads");
  WritePng(folder.File("narrow.png"), 8, 4, 0xFF102030u);
  WritePng(folder.File("wide.png"), 24, 4, 0xFF405060u);
  gifwriter::Image image = gifwriter::SolidSquare(16, 4);
  for (gifwriter::Frame &frame : image.frames)
    frame.control = true, frame.delay = 4;
  image.loops = 0;
  ASSERT_TRUE(gifwriter::WriteFile(folder.File("play.gif"), gifwriter::Encode(image)));

  XElement playingData(L"data"), loadingData(L"data");
  playingData.SetString(L"path", folder.WideFile("play.gif").c_str());
  playingData.SetInt(L"loadInBackground", 1);
  loadingData.SetString(L"path", folder.WideFile("narrow.png").c_str());
  loadingData.SetInt(L"loadInBackground", 1);
  SourcePtr playing(CreateSource(&playingData));
  SourcePtr loading(CreateSource(&loadingData));
  ASSERT_NE(playing, nullptr);
  ASSERT_NE(loading, nullptr);

  std::atomic<bool> loadsDone{false};
  std::thread ticker([&] {
    while (!loadsDone.load()) {
      playing->Tick(0.04f);
      PauseBetweenRounds();
    }
  });
  std::thread changer([&] {
    for (int i = 0; i < 60; ++i) {
      const bool wide = i % 2 == 0;
      loadingData.SetString(L"path", folder.WideFile(wide ? "wide.png" : "narrow.png").c_str());
      loading->UpdateSettings();
      // Waits for the picture: a load the worker lost never shows, and the test times out.
      while (loading->GetSize().x != (wide ? 24.0f : 8.0f)) {
        loading->Tick(0.0f);
        PauseBetweenRounds();
      }
    }
    loadsDone = true;
  });
  changer.join();
  ticker.join();

  // The player's frames still come: a frame job lost would leave it waiting for good.
  worker.WaitIdle();
  EXPECT_EQ(playing->GetSize().x, 16.0f);
  playing.reset();
  loading.reset();
  worker.WaitIdle();
  EXPECT_EQ(hostlib::LiveTextures(), 0);
  hostlib::LogToStderr(true);
}

}  // namespace
