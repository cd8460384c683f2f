// Memory that runs out on the decode worker: this program's operator new fails, on demand,
// for blocks from a size up on any thread but the test's own. The load ends as a damaged
// file's does (a warning and the error texture, or a frame not decoded), never the host,
// and the source loads again once memory is there. Memory that runs out on every thread,
// the host's too, lets no exception out of an entry point and leaks nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "image/worker/DecodeWorker.h"
#include "plugin/Callbacks.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/support/ApngWriter.h"
#include "tests/support/FailingNew.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkerGate.h"

namespace {

// Blocks of at least this many bytes fail off the host's thread, or on every thread; none
// fail at SIZE_MAX.
std::atomic<size_t> failFrom{SIZE_MAX};
std::atomic<bool> failEverywhere{false};
std::atomic<std::thread::id> hostThread{};

}  // namespace

bool AllocationFails(std::size_t size) {
  return size >= failFrom.load(std::memory_order_relaxed) &&
         (failEverywhere.load() || std::this_thread::get_id() != hostThread.load());
}

namespace {

// Fails worker blocks (everywhere: every block) of at least size while it lives.
class FailingBlocks {
public:
  explicit FailingBlocks(size_t size, bool everywhere = false) {
    hostThread = std::this_thread::get_id();
    failEverywhere = everywhere;
    failFrom = size;
  }
  ~FailingBlocks() {
    failFrom = SIZE_MAX;
    failEverywhere = false;
  }
  FailingBlocks(const FailingBlocks &) = delete;
  FailingBlocks &operator=(const FailingBlocks &) = delete;
};

enum class Picture { kPng, kStillGif, kGifOfManyFrames };

struct LowMemoryCase {
  const char *name;
  Picture picture;
  size_t failFrom;
};
// By name: the bytes of the struct hold padding that nothing wrote.
void PrintTo(const LowMemoryCase &c, std::ostream *out) {
  *out << c.name;
}

class LowMemoryTest : public testing::TestWithParam<LowMemoryCase> {
protected:
  LowMemoryTest() {
    hostlib::LogToStderr(false);
    hostlib::LogClear();
  }
  ~LowMemoryTest() override {
    worker.WaitIdle();
    hostlib::LogToStderr(true);
  }

  std::wstring Write(Picture picture) {
    switch (picture) {
      case Picture::kPng:
        WritePng(folder.File("big.png"), 512, 512, 0xFF224466u);  // 1 MiB of pixels
        return folder.WideFile("big.png");
      case Picture::kStillGif:  // its first frame copied out: 1 MiB
        gifwriter::WriteFile(folder.File("big.gif"), gifwriter::Encode(gifwriter::SolidSquare(512, 3)));
        return folder.WideFile("big.gif");
      case Picture::kGifOfManyFrames:  // a file of some 100 kB, frames of 16 kB
        gifwriter::WriteFile(folder.File("many.gif"), gifwriter::Encode(gifwriter::SolidSquare(64, 24)));
        return folder.WideFile("many.gif");
    }
    return L"";
  }
  void Load(const std::wstring &path, bool play) {
    data.SetString(L"path", path.c_str());
    data.SetInt(L"playGif", play ? 1 : 0);
    source->UpdateSettings();
    worker.WaitIdle();
    source->Tick(0.0f);
  }
  // Whether a line of kind holding part was logged.
  bool Logged(int kind, const std::wstring &part) {
    for (const LogLine &line : LoggedLines())
      if (line.kind == kind && line.text.find(part) != std::wstring::npos)
        return true;
    return false;
  }

  WorkerGate worker;  // the module's
  TempFolder folder{"plugin-low-memory"};
  XElement data{L"data"};
  SourcePtr source;
};

TEST_P(LowMemoryTest, AFailedAllocationOnTheWorkerIsAFailedLoad) {
  const LowMemoryCase &c = GetParam();
  WritePng(folder.File("small.png"), 8, 4, 0xFF102030u);
  data.SetString(L"path", folder.WideFile("small.png").c_str());
  data.SetInt(L"loadInBackground", 1);
  source.reset(CreateSource(&data));
  ASSERT_NE(source, nullptr);
  const std::wstring path = Write(c.picture);
  {
    const FailingBlocks failing(c.failFrom);
    Load(path, false);
  }
  EXPECT_EQ(source->GetSize().x, 32.0f) << "the error texture";
  // A decoder that runs out words it as for a damaged file; one that throws says memory.
  EXPECT_TRUE(Logged(hostlib::kLogWarning, path));

  hostlib::LogClear();
  Load(path, false);
  EXPECT_EQ(source->GetSize().x, c.picture == Picture::kGifOfManyFrames ? 64.0f : 512.0f);
  EXPECT_TRUE(LoggedLines().empty());
  source.reset();
  EXPECT_EQ(hostlib::LiveTextures(), 0);
}

INSTANTIATE_TEST_SUITE_P(Loads, LowMemoryTest,
                         testing::Values(LowMemoryCase{"StillPixels", Picture::kPng, 512 << 10},
                                         LowMemoryCase{"GifFirstFrameCopy", Picture::kStillGif, 512 << 10},
                                         LowMemoryCase{"GifFileRead", Picture::kGifOfManyFrames, 32 << 10}),
                         CaseName());

// A playing GIF whose next frame cannot be copied out: that frame is not decoded, as a
// damaged one, and the first frame stays; with memory back, the next load plays.
TEST_F(LowMemoryTest, AFrameThatCannotBeCopiedIsNotDecodedAndThePlayStops) {
  WritePng(folder.File("small.png"), 8, 4, 0xFF102030u);
  data.SetString(L"path", folder.WideFile("small.png").c_str());
  data.SetInt(L"loadInBackground", 1);
  source.reset(CreateSource(&data));
  ASSERT_NE(source, nullptr);
  gifwriter::Image image = gifwriter::SolidSquare(256, 3);
  for (gifwriter::Frame &frame : image.frames)
    frame.control = true, frame.delay = 4;
  gifwriter::WriteFile(folder.File("play.gif"), gifwriter::Encode(image));
  data.SetString(L"path", folder.WideFile("play.gif").c_str());
  data.SetInt(L"playGif", 1);
  source->UpdateSettings();
  worker.WaitIdle();
  {
    // From before the Tick that shows frame 0: that Tick already asks for frame 1.
    const FailingBlocks failing(128 << 10);  // a frame is 256 kB
    source->Tick(0.0f);
    ASSERT_EQ(source->GetSize().x, 256.0f);
    for (int i = 0; i < 3; ++i) {
      source->Tick(0.04f);
      worker.WaitIdle();
    }
  }
  EXPECT_TRUE(Logged(hostlib::kLogInfo, L"couldn't decode frame 1"));
  EXPECT_EQ(source->GetSize().x, 256.0f);
  source.reset();
  EXPECT_EQ(hostlib::LiveTextures(), 0);
}

// Every entry point of a source, driven while blocks from a size up fail on every thread:
// from construction through settings loads of each kind of picture, on this thread and in
// the background, a Tick, drawing and a scene's start to destruction.
class EntryPointsLowMemoryTest : public SceneFixture, public testing::WithParamInterface<size_t> {
protected:
  EntryPointsLowMemoryTest() { hostlib::LogToStderr(false); }
  ~EntryPointsLowMemoryTest() override {
    worker.WaitIdle();
    hostlib::LogToStderr(true);
  }

  // Whether driving the source with blocks from size up failing let an exception out.
  bool ThrowsWhileFailing(size_t size, bool background) {
    const std::wstring pictures[] = {folder.WideFile("big.png"), folder.WideFile("play.png"),
                                     folder.WideFile("many.gif"), L""};
    const FailingBlocks failing(size, true);
    try {
      source.reset(CreateSource(data));
      if (!source)
        return false;  // no source: a failure value
      data->SetInt(L"loadInBackground", background ? 1 : 0);
      for (const std::wstring &picture : pictures) {
        data->SetString(L"path", picture.c_str());
        source->UpdateSettings();
        source->Tick(0.05f);
        source->Render(Vect2(0, 0), Vect2(16, 16));
        source->GetSize();
      }
      source->BeginScene();
      source->EndScene();
      source->Tick(0.05f);
    } catch (...) {
      return true;
    }
    return false;
  }

  WorkerGate worker;  // the module's
  TempFolder folder{"plugin-entry-low-memory"};
  SourcePtr source;
};

TEST_P(EntryPointsLowMemoryTest, NoExceptionLeavesAnEntryPointAndNothingLeaks) {
  WritePng(folder.File("small.png"), 8, 4, 0xFF102030u);
  WritePng(folder.File("big.png"), 256, 256, 0xFF224466u);
  apngwriter::Image play;
  play.width = play.height = 64;
  play.frames = {apngwriter::SolidFrame(0, 0, 64, 64, 0xFF0000FFu),
                 apngwriter::SolidFrame(0, 0, 64, 64, 0x00FF00FFu)};
  ASSERT_TRUE(apngwriter::WriteFile(folder.File("play.png"), apngwriter::Encode(play)));
  gifwriter::WriteFile(folder.File("many.gif"), gifwriter::Encode(gifwriter::SolidSquare(64, 4)));
  const int textures = hostlib::LiveTextures();
  const size_t blocks = MainAllocator->LiveBlocks();

  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "on this thread");
    EXPECT_FALSE(ThrowsWhileFailing(GetParam(), background));
    worker.WaitIdle();
    if (source) {
      // With memory back the source goes on: it loads the next picture as ever.
      data->SetString(L"path", folder.WideFile("small.png").c_str());
      source->UpdateSettings();
      worker.WaitIdle();
      source->Tick(0.05f);
      EXPECT_EQ(source->GetSize().x, 8.0f);
    }
    source.reset();
    worker.WaitIdle();
    EXPECT_EQ(hostlib::LiveTextures(), textures);
    EXPECT_EQ(MainAllocator->LiveBlocks(), blocks);
  }
}

// From blocks the size of a short text up to those of a picture's pixels.
INSTANTIATE_TEST_SUITE_P(BlocksFrom, EntryPointsLowMemoryTest,
                         testing::Values(size_t(24), size_t(100), size_t(400), size_t(4 << 10),
                                         size_t(64 << 10), size_t(1 << 20)));

}  // namespace
