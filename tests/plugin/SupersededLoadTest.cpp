// A source's loads that overlap: a settings update while a command's picture loads, a
// newer command while an older one's decode runs, a GIF that plays while the next path
// loads, and paths written with backslashes. Each case loads in the background and on the
// calling thread alike; tests wait for the worker, never for a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "image/worker/DecodeWorker.h"
#include "plugin/Callbacks.h"
#include "tests/plugin/HeldRead.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkerGate.h"

namespace {

class SupersededLoadTest : public SceneFixture {
protected:
  SupersededLoadTest() {
    sceneElement.SetString(L"sceneGuid", L"{5CE4B000-0000-0000-0000-000000000002}");
    fake.nativeFiles = true;
  }
  ~SupersededLoadTest() override {
    worker.Release();
    worker.WaitIdle();
  }

  SourcePtr Create(const std::wstring &path, bool background) {
    data->SetString(L"path", path.c_str());
    data->SetInt(L"loadInBackground", background ? 1 : 0);
    SourcePtr source(CreateSource(data));
    EXPECT_NE(source, nullptr);
    return source;
  }
  // An item of 320x240 showing a 160x120 picture, added to the scene.
  SourcePtr CreateItem(bool background) {
    sourceElement->SetInt(L"cx", 320);
    sourceElement->SetInt(L"cy", 240);
    sourceElement->SetInt(L"orix", 160);
    sourceElement->SetInt(L"oriy", 120);
    SourcePtr source = Create(Png("start.png", 160, 120), background);
    scene.AddItem(sourceElement, source.get());
    return source;
  }
  void Command(int id, const std::wstring &path, const char *hints) {
    const std::wstring text =
        std::to_wstring(id) + L"|" + path + L"|" + std::wstring(hints, hints + strlen(hints));
    fake.WriteUtf16(L"JXKudovane", std::u16string(text.begin(), text.end()));
  }
  void Settle(ImageSource &source) {
    worker.WaitIdle();
    source.Tick(0.0f);
  }
  std::wstring Png(const std::string &name, int width, int height, uint32_t color = 0xFF336699u) {
    WritePng(folder.File(name), width, height, color);
    return folder.WideFile(name);
  }
  // Frames of 4 hundredths in red, green, blue, white; damaged (if not -1) cannot be decoded.
  std::wstring Gif(const std::string &name, int frames, int damaged) {
    gifwriter::Image image = gifwriter::SolidSquare(24, frames);
    for (size_t i = 0; i < image.frames.size(); ++i) {
      image.frames[i].control = true;
      image.frames[i].delay = 4;
      image.frames[i].damaged = int(i) == damaged;
    }
    image.loops = 0;
    EXPECT_TRUE(gifwriter::WriteFile(folder.File(name), gifwriter::Encode(image)));
    return folder.WideFile(name);
  }

  TempFolder folder{"plugin-superseded"};
  WorkerGate worker;  // the module's
};

// The same path with every slash written as a backslash.
std::wstring Backslashed(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// ---- a settings update while a command's picture loads ----

struct SettingsCase {
  const char *name;
  bool background;
  const char *hints;
  int cx, cy, updates;
};
void PrintTo(const SettingsCase &c, std::ostream *out) {
  *out << c.name;
}

class SettingsWhileLoadingTest : public SupersededLoadTest,
                                 public ::testing::WithParamInterface<SettingsCase> {};

// The user changes the sprite colour before the command's 100x50 picture shows: the item is
// rescaled by the command's rule, and the new colour is drawn.
TEST_P(SettingsWhileLoadingTest, CommandsRescaleSurvivesAndTheSettingsApply) {
  const SettingsCase &c = GetParam();
  SourcePtr source = CreateItem(c.background);

  worker.Hold();
  Command(1, Png("next.png", 100, 50), c.hints);
  source->Tick(0.03f);
  data->SetInt(L"color", static_cast<int>(0xFF00FF00u));
  source->UpdateSettings();
  worker.Release();
  Settle(*source);
  Settle(*source);

  EXPECT_EQ(source->GetSize().x, 100.0f);
  EXPECT_EQ(sourceElement->GetInt(L"cx"), c.cx);
  EXPECT_EQ(sourceElement->GetInt(L"cy"), c.cy);
  EXPECT_EQ(scene.UpdateCount(0), c.updates);
  hostlib::ClearDraws();
  source->Render(Vect2(0, 0), Vect2(1, 1));
  hostlib::DrawRecord draw = {};
  ASSERT_TRUE(hostlib::GetDraw(0, &draw));
  EXPECT_EQ(draw.color, 0xFF00FF00u);
  EXPECT_EQ(hostlib::LiveTextures(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, SettingsWhileLoadingTest,
    ::testing::Values(SettingsCase{"HintedInTheBackground", true, "1|0", 200, 100, 1},
                      SettingsCase{"HintedOnTheCallingThread", false, "1|0", 200, 100, 1},
                      SettingsCase{"UnhintedInTheBackground", true, "0|0", 320, 240, 0},
                      SettingsCase{"UnhintedOnTheCallingThread", false, "0|0", 320, 240, 0}),
    CaseName());

// The settings update turns background loads off while the command's load is pending: its
// own load ends on the calling thread, still with the command's rescale.
TEST_F(SupersededLoadTest, SettingsUpdateOnTheCallingThreadKeepsAPendingCommandsRescale) {
  SourcePtr source = CreateItem(true);
  worker.Hold();
  Command(1, Png("next.png", 100, 50), "1|0");
  source->Tick(0.03f);
  data->SetInt(L"loadInBackground", 0);
  source->UpdateSettings();
  worker.Release();
  Settle(*source);

  EXPECT_EQ(source->GetSize().x, 100.0f);
  EXPECT_EQ(sourceElement->GetInt(L"cx"), 200);
  EXPECT_EQ(sourceElement->GetInt(L"cy"), 100);
  EXPECT_EQ(scene.UpdateCount(0), 1);
}

// A settings update of the same path takes over a pending command's rescale, but not for
// the reloads of its file: a reload rescales only when the load it follows was a command's.
TEST_F(SupersededLoadTest, SettingsUpdateTakesOverTheRescaleButNotForReloadsOfItsFile) {
  SourcePtr source = CreateItem(true);
  const std::wstring late = Png("late.png", 100, 50);
  const std::string lateFile = folder.File("late.png");
  std::filesystem::resize_file(lateFile, std::filesystem::file_size(lateFile) / 2);
  worker.Hold();
  Command(1, late, "1|0");
  source->Tick(0.03f);
  source->UpdateSettings();
  worker.Release();
  Settle(*source);
  ASSERT_EQ(source->GetSize().x, 32.0f);
  // The command's rescale, to the error texture.
  ASSERT_EQ(sourceElement->GetInt(L"cx"), 64);
  ASSERT_EQ(scene.UpdateCount(0), 1);

  Png("late.png", 100, 50);
  // One check sees the file changed, the next sees it held still and loads it again.
  source->Tick(0.25f);
  source->Tick(0.25f);
  Settle(*source);

  EXPECT_EQ(source->GetSize().x, 100.0f);
  EXPECT_EQ(sourceElement->GetInt(L"cx"), 64);
  EXPECT_EQ(scene.UpdateCount(0), 1);
}

// ---- one load per source ----

// A second command while the first one's load waits on the worker cancels it: the first
// picture never shows, and the second shows with the one texture it needs.
TEST_F(SupersededLoadTest, NewerCommandCancelsTheWaitingLoad) {
  SourcePtr source = Create(Png("start.png", 16, 16), true);
  scene.AddItem(sourceElement, source.get());
  worker.Hold();
  Command(1, Png("first.png", 64, 48), "0|0");
  source->Tick(0.03f);
  Command(2, Png("second.png", 40, 20), "0|0");
  source->Tick(0.03f);
  EXPECT_EQ(source->GetSize().x, 16.0f);
  worker.Release();
  Settle(*source);
  EXPECT_EQ(source->GetSize().x, 40.0f);
  EXPECT_EQ(source->GetSize().y, 20.0f);
  source->Tick(0.0f);  // gives back the texture the swap replaced
  EXPECT_EQ(hostlib::LiveTextures(), 1);
}

class NoteJob : public DecodeJob {
public:
  NoteJob(HeldRead &record, const char *name) : record_(record), name_(name) {}

protected:
  void Run() override { record_.Note(name_); }

private:
  HeldRead &record_;
  const char *name_;
};

// A second command while the first one's load runs cancels it, and its own load waits for
// that one to return: a job posted after it, of no source, starts first.
TEST_F(SupersededLoadTest, NewerCommandCancelsTheRunningLoadAndWaitsForIt) {
  SourcePtr source = Create(Png("start.png", 16, 16), true);
  scene.AddItem(sourceElement, source.get());
  Settle(*source);
  WriteNoisyPng(folder.File("first.png"), 64, 48, 1);
  WriteNoisyPng(folder.File("second.png"), 40, 20, 2);
  HeldRead record;
  record.Watch(folder.File("first.png"), "load", true);
  record.Watch(folder.File("second.png"), "load", false);
  Command(1, folder.WideFile("first.png"), "0|0");
  source->Tick(0.03f);
  record.WaitHeld();
  Command(2, folder.WideFile("second.png"), "0|0");
  source->Tick(0.03f);

  // With one worker thread nothing else can run beside the held load.
  const bool spareThread = DecodeWorker::DefaultThreadCount() > 1;
  if (spareThread) {
    ASSERT_TRUE(ModuleDecodeWorker().Post(std::make_shared<NoteJob>(record, "other")));
    record.WaitEvents(2);
    EXPECT_EQ(record.Events(), (std::vector<std::string>{"load", "other"}));
  }
  EXPECT_EQ(source->GetSize().x, 16.0f);
  record.Release();
  Settle(*source);
  EXPECT_EQ(record.Events(), spareThread ? (std::vector<std::string>{"load", "other", "load"})
                                         : (std::vector<std::string>{"load", "load"}));
  EXPECT_EQ(source->GetSize().x, 40.0f);
  EXPECT_EQ(source->GetSize().y, 20.0f);
  source->Tick(0.0f);  // gives back the texture the swap replaced
  EXPECT_EQ(hostlib::LiveTextures(), 1);
}

// ---- the warning of a playing GIF ----

// A GIF plays with its fourth frame damaged; the next path loads in the background, held,
// while playback reaches that frame: the warning names the GIF that plays.
TEST_F(SupersededLoadTest, FrameWarningNamesThePlayingGifWhileANewPathLoads) {
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "frames decoded on the worker" : "frames decoded here");
    const std::wstring gif = Gif("damaged.gif", 5, 3);
    data->SetInt(L"playGif", 1);
    SourcePtr source = Create(Png("first.png", 8, 8), ahead);
    data->SetString(L"path", gif.c_str());
    source->UpdateSettings();  // plays here, or is loaded on the worker
    Settle(*source);
    ASSERT_EQ(source->GetSize().x, 24.0f);

    source->Tick(0.0f);  // frame 1 begins to decode ahead
    for (int frame = 1; frame <= 2; ++frame) {
      worker.WaitIdle();
      source->Tick(0.045f);  // midway through each frame's time
    }
    worker.WaitIdle();

    hostlib::LogClear();
    worker.Hold();
    data->SetInt(L"loadInBackground", 1);
    const std::wstring next = Png("next.png", 12, 6);
    data->SetString(L"path", next.c_str());
    source->UpdateSettings();
    source->Tick(0.045f);  // frame 3 is due
    const std::vector<LogLine> expected{
        {hostlib::kLogInfo, L"ZorbanuBitmapImage: Warning, couldn't decode frame 3 of " + gif}};
    EXPECT_EQ(LoggedLines(), expected);
    worker.Release();
    Settle(*source);
    EXPECT_EQ(source->GetSize().x, 12.0f);
    source.reset();
    EXPECT_EQ(hostlib::LiveTextures(), 0);
  }
}

// ---- paths with backslashes ----

enum class Named { kPng, kPlayingGif, kMissingThenWritten };

struct BackslashCase {
  const char *name;
  Named named;
  bool background;
};
void PrintTo(const BackslashCase &c, std::ostream *out) {
  *out << c.name;
}

class BackslashPathTest : public SupersededLoadTest, public ::testing::WithParamInterface<BackslashCase> {};

// A command names the picture with backslashes: it shows, and a file written later is found
// by the follow and shows too.
TEST_P(BackslashPathTest, LoadsAsTheHostReadsThePath) {
  const BackslashCase &c = GetParam();
  SourcePtr source = Create(Png("start.png", 16, 16), c.background);
  scene.AddItem(sourceElement, source.get());
  std::wstring path;
  switch (c.named) {
    case Named::kPng:
      path = Png("named.png", 30, 20);
      break;
    case Named::kPlayingGif:
      path = Gif("named.gif", 3, -1);
      break;
    case Named::kMissingThenWritten:
      path = folder.WideFile("late.png");
      break;
  }
  hostlib::LogClear();
  Command(1, Backslashed(path), "0|0");
  source->Tick(0.03f);
  Settle(*source);
  if (c.named == Named::kMissingThenWritten) {
    EXPECT_EQ(source->GetSize().x, 32.0f);
    Png("late.png", 30, 20);
    for (int look = 0; look < 4 && source->GetSize().x == 32.0f; ++look) {
      Settle(*source);
      source->Tick(0.26f);
    }
    Settle(*source);
  }
  const float width = c.named == Named::kPlayingGif ? 24.0f : 30.0f;
  EXPECT_EQ(source->GetSize().x, width);
  // The missing file's load warns once; nothing else does.
  const int warnings = c.named == Named::kMissingThenWritten ? 1 : 0;
  const std::vector<LogLine> lines = LoggedLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const LogLine &line) { return line.kind == hostlib::kLogWarning; }),
            warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, BackslashPathTest,
    ::testing::Values(BackslashCase{"PngInTheBackground", Named::kPng, true},
                      BackslashCase{"PngOnTheCallingThread", Named::kPng, false},
                      BackslashCase{"GifInTheBackground", Named::kPlayingGif, true},
                      BackslashCase{"GifOnTheCallingThread", Named::kPlayingGif, false},
                      BackslashCase{"FollowedInTheBackground", Named::kMissingThenWritten, true},
                      BackslashCase{"FollowedOnTheCallingThread", Named::kMissingThenWritten, false}),
    CaseName());

}  // namespace
