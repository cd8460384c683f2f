// Following the picture's file, through the fake platform's file information and frame
// time: the poll on its own, then the source that reloads a file completed after its command,
// a file that could not be opened once it can be, and with "monitor" 1 a file rewritten after a
// good load; under Windows also a file held by a writer, through the real backend.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hostlib/HostLib.h"
#include "source/FilePoll.h"
#include "tests/commands/SourceScene.h"
#include "tests/support/FakePlatform.h"

namespace {

const wchar_t kWatched[] = L"watched.png";
const float kCheck = FilePoll::kCheckSeconds;

platform::FileInfo File(uint64_t size, uint64_t time) {
  return {size, time, true};
}
platform::FileInfo Folder() {
  return {0, 7, false};
}

// ---- the poll alone: what each check sees and whether it asks for a reload ----

// One check: the file's information then, or nullopt when the path names nothing.
typedef std::optional<platform::FileInfo> Seen;

struct WatchCase {
  const char *name;
  Seen loaded;               // what the load saw
  std::vector<Seen> checks;  // what each later check sees
  const char *reloads;       // per check: R for a reload, - for none
};
void PrintTo(const WatchCase &c, std::ostream *out) {
  *out << c.name;
}

class FilePollCases : public ::testing::TestWithParam<WatchCase> {
protected:
  void Show(const Seen &seen) {
    if (seen)
      fake.files[kWatched] = *seen;
    else
      fake.files.erase(kWatched);
  }
  FakePlatform fake;
};

TEST_P(FilePollCases, ReloadsOnceTheChangedFileHoldsStill) {
  const WatchCase &c = GetParam();
  Show(c.loaded);
  FilePoll watch;
  watch.Start(kWatched, ReadFileState(kWatched));

  std::string reloads;
  for (const Seen &seen : c.checks) {
    Show(seen);
    // Half an interval never checks; the other half does.
    EXPECT_FALSE(watch.Tick(kCheck / 2));
    reloads += watch.Tick(kCheck / 2) ? 'R' : '-';
  }
  EXPECT_EQ(reloads, c.reloads);
  EXPECT_EQ(fake.fileInfoCalls, 1 + static_cast<int>(c.checks.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Watch, FilePollCases,
    ::testing::Values(
        WatchCase{"UnchangedNeverReloads", File(10, 1), {File(10, 1), File(10, 1)}, "--"},
        WatchCase{"ChangedThenStill", File(10, 1), {File(20, 2), File(20, 2), File(20, 2)}, "-R-"},
        WatchCase{"NewTimeSameSize", File(10, 1), {File(10, 2), File(10, 2)}, "-R"},
        WatchCase{"KeepsChanging", File(10, 1), {File(20, 2), File(30, 3), File(40, 4), File(40, 4)}, "---R"},
        WatchCase{"NeverReadable", std::nullopt, {std::nullopt, std::nullopt, std::nullopt}, "---"},
        WatchCase{"AppearsLater", std::nullopt, {File(5, 1), File(5, 1)}, "-R"},
        WatchCase{"DisappearsQuietly", File(10, 1), {std::nullopt, std::nullopt}, "--"},
        WatchCase{"DeletedAndRecreatedAlike", File(10, 1), {std::nullopt, File(10, 1), File(10, 1)}, "--R"},
        WatchCase{"BecomesAFolder", std::nullopt, {Folder(), Folder()}, "--"}),
    [](const ::testing::TestParamInfo<WatchCase> &info) { return std::string(info.param.name); });

TEST(FilePoll, FolderOrEmptyPathIsNotWatched) {
  FakePlatform fake;
  fake.files[kWatched] = Folder();
  for (const wchar_t *path : {kWatched, L""}) {
    FilePoll watch;
    watch.Start(path, ReadFileState(path));
    const int calls = fake.fileInfoCalls;
    EXPECT_FALSE(watch.Tick(10 * kCheck));
    EXPECT_EQ(fake.fileInfoCalls, calls) << "checked a path not to be watched";
  }
}

// A file that is there but could not be opened: one open check per interval, a reload at
// the first that opens, then nothing more from this watch.
struct OpenCase {
  const char *name;
  std::vector<bool> openable;  // what each check finds
  const char *reloads;         // per check: R for a reload, - for none
  int openChecks;
};
void PrintTo(const OpenCase &c, std::ostream *out) {
  *out << c.name;
}

class FilePollOpenCases : public ::testing::TestWithParam<OpenCase> {
protected:
  FakePlatform fake;
};

TEST_P(FilePollOpenCases, ReloadsOnceTheFileOpens) {
  const OpenCase &c = GetParam();
  fake.files[kWatched] = File(10, 1);
  FilePoll watch;
  watch.StartUntilOpenable(kWatched);

  std::string reloads;
  for (bool openable : c.openable) {
    if (openable)
      fake.unopenable.erase(kWatched);
    else
      fake.unopenable.insert(kWatched);
    EXPECT_FALSE(watch.Tick(kCheck / 2));
    reloads += watch.Tick(kCheck / 2) ? 'R' : '-';
  }
  EXPECT_EQ(reloads, c.reloads);
  EXPECT_EQ(fake.openChecks, c.openChecks);
  // The size and time are never asked: they need not change.
  EXPECT_EQ(fake.fileInfoCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Watch, FilePollOpenCases,
    ::testing::Values(OpenCase{"OpensAtTheFirstCheck", {true, true}, "R-", 1},
                      OpenCase{"HeldThenReleased", {false, false, true, true}, "--R-", 3},
                      OpenCase{"NeverOpens", {false, false, false}, "---", 3}),
    [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });

// ---- the source ----

// @big is a 640 by 480 picture on disk, and the fake reports what the test sets of each file.
class SourceWatchTest : public SourceScene {
protected:
  SourceWatchTest() : SourceScene("commands-watch", L"{5CE7E000-0000-0000-0000-000000000002}") {
    images.Write(L"@big", 640, 480);
    SetInfo(L"@big", File(1000, 1));
  }

  // Creates the source showing initialPath, with "monitor" set when monitor is not 0.
  void Create(const std::wstring &initialPath, int monitor = 0) {
    if (monitor)
      data->SetInt(L"monitor", monitor);
    SourceScene::Create(initialPath);
  }
  // The picture's file as it is half written: a cut-short PNG.
  void WriteHalf(const std::wstring &name, int width, int height) {
    ASSERT_TRUE(images.Write(name, width, height));
    std::wstring path = images.Expand(name);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  }
  void SetInfo(const std::wstring &name, const platform::FileInfo &info) {
    fake.files[images.Expand(name)] = info;
  }
  // Frame time of one check interval.
  void Check() { source->Tick(kCheck); }
  int Reloads() const {
    int count = 0;
    for (int i = 0; i < hostlib::LogCount(); ++i)
      if (std::wstring(hostlib::LogText(i)).find(L"changed, loading it again") != std::wstring::npos)
        ++count;
    return count;
  }
  float Width() const { return source->GetSize().x; }
  int Stored(const wchar_t *key) const { return element->GetInt(key, -1); }
};

TEST_F(SourceWatchTest, FileCompletedAfterItsCommandShowsWithTheCommandsRescale) {
  element->SetInt(L"cx", 320);
  element->SetInt(L"cy", 240);
  element->SetInt(L"orix", 640);
  element->SetInt(L"oriy", 480);
  Create(L"@big");
  WriteHalf(L"@late", 200, 100);
  SetInfo(L"@late", File(50, 1));
  Command(L"5|@late|1|1");
  ASSERT_EQ(Width(), 32.0f);
  hostlib::LogClear();

  ASSERT_TRUE(images.Write(L"@late", 200, 100));
  SetInfo(L"@late", File(100, 2));
  Check();
  EXPECT_EQ(Width(), 32.0f) << "reloaded before the file held still";
  Check();

  EXPECT_EQ(Width(), 200.0f);
  EXPECT_EQ(Reloads(), 1);
  ASSERT_GE(hostlib::LogCount(), 1);
  EXPECT_NE(std::wstring(hostlib::LogText(0)).find(images.Expand(L"@late")), std::wstring::npos);
  // As if the file had been complete at once: half the natural size.
  EXPECT_EQ(Stored(L"cx"), 100);
  EXPECT_EQ(Stored(L"cy"), 50);
  EXPECT_EQ(Stored(L"orix"), 200);
  EXPECT_EQ(Stored(L"oriy"), 100);
  EXPECT_EQ(scene.UpdateCount(0), 2);

  // Loaded: the watch is over.
  const int calls = fake.fileInfoCalls;
  SetInfo(L"@late", File(100, 3));
  for (int i = 0; i < 4; ++i)
    Check();
  EXPECT_EQ(fake.fileInfoCalls, calls);
  EXPECT_EQ(Reloads(), 1);
}

TEST_F(SourceWatchTest, FileThatKeepsChangingLoadsOnlyOnceItHoldsStill) {
  WriteHalf(L"@growing", 200, 100);
  SetInfo(L"@growing", File(10, 1));
  Create(L"@growing");
  ASSERT_EQ(Width(), 32.0f);
  ASSERT_TRUE(images.Write(L"@growing", 200, 100));

  for (uint64_t step = 2; step < 8; ++step) {
    SetInfo(L"@growing", File(10 * step, step));
    Check();
  }
  EXPECT_EQ(Width(), 32.0f);
  EXPECT_EQ(Reloads(), 0);

  Check();
  EXPECT_EQ(Width(), 200.0f);
  EXPECT_EQ(Reloads(), 1);
}

TEST_F(SourceWatchTest, LoadThatFailsAgainWaitsForTheNextChange) {
  WriteHalf(L"@late", 200, 100);
  SetInfo(L"@late", File(10, 1));
  Create(L"@late");

  SetInfo(L"@late", File(20, 2));  // still cut short
  Check();
  Check();
  EXPECT_EQ(Reloads(), 1);
  EXPECT_EQ(Width(), 32.0f);
  for (int i = 0; i < 4; ++i)
    Check();
  EXPECT_EQ(Reloads(), 1);

  ASSERT_TRUE(images.Write(L"@late", 200, 100));
  SetInfo(L"@late", File(30, 3));
  Check();
  Check();
  EXPECT_EQ(Reloads(), 2);
  EXPECT_EQ(Width(), 200.0f);
}

TEST_F(SourceWatchTest, NothingChangingCostsOneCheckPerIntervalAndNoLogLine) {
  Create(L"@missing");
  hostlib::LogClear();
  const int calls = fake.fileInfoCalls;
  // Eight frames of an eighth of the interval, eight times over.
  for (int i = 0; i < 64; ++i)
    source->Tick(kCheck / 8);
  EXPECT_EQ(fake.fileInfoCalls - calls, 8);
  EXPECT_EQ(hostlib::LogCount(), 0);
  EXPECT_EQ(Width(), 32.0f);
}

// After a failed load of @late, a command or a clear ends the watch of @late.
struct EndCase {
  const char *name;
  const wchar_t *command;
  float width;  // after the command
};
void PrintTo(const EndCase &c, std::ostream *out) {
  *out << c.name;
}

class SourceWatchEnds : public SourceWatchTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SourceWatchEnds, NextCommandOrClearEndsTheWatch) {
  const EndCase &c = GetParam();
  SetInfo(L"@late", File(10, 1));
  Create(L"@late");
  Command(c.command);
  ASSERT_EQ(Width(), c.width);

  ASSERT_TRUE(images.Write(L"@late", 200, 100));
  SetInfo(L"@late", File(20, 2));
  for (int i = 0; i < 4; ++i)
    Check();
  EXPECT_EQ(Reloads(), 0);
  EXPECT_EQ(Width(), c.width);
}

INSTANTIATE_TEST_SUITE_P(Watch, SourceWatchEnds,
                         ::testing::Values(EndCase{"CommandLoadingAPicture", L"5|@big|0|0", 640.0f},
                                           EndCase{"CommandNamingAnotherMissingFile", L"5|@other|0|0", 32.0f},
                                           EndCase{"Clear", L"-3|x|0|0", 32.0f}),
                         [](const ::testing::TestParamInfo<EndCase> &info) {
                           return std::string(info.param.name);
                         });

// A good load of @big, whose file is then rewritten as 200 by 100.
struct MonitorCase {
  const char *name;
  int monitor;
  int reloads;
  float width;
};
void PrintTo(const MonitorCase &c, std::ostream *out) {
  *out << c.name;
}

class SourceMonitor : public SourceWatchTest, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(SourceMonitor, RewrittenFileReloadsOnlyWithMonitor) {
  const MonitorCase &c = GetParam();
  element->SetInt(L"cx", 320);
  element->SetInt(L"cy", 240);
  Create(L"@big", c.monitor);
  const int calls = fake.fileInfoCalls;

  ASSERT_TRUE(images.Write(L"@big", 200, 100));
  SetInfo(L"@big", File(500, 2));
  for (int i = 0; i < 6; ++i)
    Check();

  EXPECT_EQ(Reloads(), c.reloads);
  EXPECT_EQ(Width(), c.width);
  if (c.reloads == 0) {
    EXPECT_EQ(fake.fileInfoCalls, calls);
  }
  // No command named the file, so no hint asks for a rescale.
  EXPECT_EQ(Stored(L"cx"), 320);
  EXPECT_EQ(scene.UpdateCount(0), 0);
}

INSTANTIATE_TEST_SUITE_P(Watch, SourceMonitor,
                         ::testing::Values(MonitorCase{"Off", 0, 0, 640.0f}, MonitorCase{"On", 1, 1, 200.0f},
                                           MonitorCase{"OtherValuesAreOff", 2, 0, 640.0f}),
                         [](const ::testing::TestParamInfo<MonitorCase> &info) {
                           return std::string(info.param.name);
                         });

// ---- a file that could not be opened when it was loaded ----

// What is on disk for @file before a check; the fake platform says what the watch sees.
enum class Disk { Keep, Big, Small, CutShort };

struct FollowStep {
  Disk disk;
  uint64_t size, time;  // what the file information says
  bool held;            // there, but cannot be opened
  float width;          // after the check
  int reloads;          // so far
};
struct FollowCase {
  const char *name;
  int monitor;
  Disk initial;
  bool heldAtLoad;
  float widthAtLoad;
  std::vector<FollowStep> checks;
};
void PrintTo(const FollowCase &c, std::ostream *out) {
  *out << c.name;
}

class SourceFollowsHeldFile : public SourceWatchTest, public ::testing::WithParamInterface<FollowCase> {
protected:
  void Put(Disk disk) {
    if (disk == Disk::Big) {
      ASSERT_TRUE(images.Write(L"@file", 640, 480));
    }
    if (disk == Disk::Small) {
      ASSERT_TRUE(images.Write(L"@file", 200, 100));
    }
    if (disk == Disk::CutShort)
      WriteHalf(L"@file", 200, 100);
  }
  void Hold(bool held) {
    if (held)
      fake.unopenable.insert(images.Expand(L"@file"));
    else
      fake.unopenable.erase(images.Expand(L"@file"));
  }
};

TEST_P(SourceFollowsHeldFile, LoadsAgainOnceItOpens) {
  const FollowCase &c = GetParam();
  Put(c.initial);
  SetInfo(L"@file", File(100, 1));
  Hold(c.heldAtLoad);
  Create(L"@file", c.monitor);
  ASSERT_EQ(Width(), c.widthAtLoad);

  for (size_t i = 0; i < c.checks.size(); ++i) {
    const FollowStep &step = c.checks[i];
    Put(step.disk);
    SetInfo(L"@file", File(step.size, step.time));
    Hold(step.held);
    Check();
    EXPECT_EQ(Width(), step.width) << "after check " << i;
    EXPECT_EQ(Reloads(), step.reloads) << "after check " << i;
  }
}

// The load fails on a cut-short file while the fake says whether it could be opened: the
// host's loader cannot tell the two apart, the watch's open check can.
INSTANTIATE_TEST_SUITE_P(Watch, SourceFollowsHeldFile,
                         ::testing::Values(FollowCase{"HeldFileShowsOnceReleasedUnchanged",
                                                      0,
                                                      Disk::CutShort,
                                                      true,
                                                      32.0f,
                                                      {{Disk::Small, 100, 1, true, 32.0f, 0},
                                                       {Disk::Keep, 100, 1, true, 32.0f, 0},
                                                       {Disk::Keep, 100, 1, false, 200.0f, 1},
                                                       {Disk::Keep, 100, 1, false, 200.0f, 1}}},
                                           FollowCase{"ReleasedButStillCutShortWaitsForAChange",
                                                      0,
                                                      Disk::CutShort,
                                                      true,
                                                      32.0f,
                                                      {{Disk::Keep, 100, 1, false, 32.0f, 1},
                                                       {Disk::Keep, 100, 1, false, 32.0f, 1},
                                                       {Disk::Keep, 100, 1, false, 32.0f, 1},
                                                       {Disk::Small, 200, 2, false, 32.0f, 1},
                                                       {Disk::Keep, 200, 2, false, 200.0f, 2}}},
                                           FollowCase{"OpenedButCutShortWaitsForAChange",
                                                      0,
                                                      Disk::CutShort,
                                                      false,
                                                      32.0f,
                                                      {{Disk::Small, 100, 1, false, 32.0f, 0},
                                                       {Disk::Keep, 100, 1, false, 32.0f, 0},
                                                       {Disk::Keep, 100, 1, false, 32.0f, 0}}},
                                           FollowCase{"MonitoredPictureRewrittenByAWriterThatHoldsIt",
                                                      1,
                                                      Disk::Big,
                                                      false,
                                                      640.0f,
                                                      {{Disk::CutShort, 50, 2, true, 640.0f, 0},
                                                       {Disk::Keep, 50, 2, true, 32.0f, 1},
                                                       {Disk::Small, 50, 2, true, 32.0f, 1},
                                                       {Disk::Keep, 50, 2, false, 200.0f, 2},
                                                       {Disk::Keep, 50, 2, false, 200.0f, 2}}}),
                         [](const ::testing::TestParamInfo<FollowCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(SourceWatchTest, WaitingForAHeldFileCostsOneOpenPerIntervalAndNoLogLine) {
  WriteHalf(L"@held", 200, 100);
  SetInfo(L"@held", File(100, 1));
  fake.unopenable.insert(images.Expand(L"@held"));
  Create(L"@held");
  hostlib::LogClear();
  const int infoCalls = fake.fileInfoCalls, openChecks = fake.openChecks;
  for (int i = 0; i < 64; ++i)
    source->Tick(kCheck / 8);
  EXPECT_EQ(fake.openChecks - openChecks, 8);
  EXPECT_EQ(fake.fileInfoCalls - infoCalls, 0);
  EXPECT_EQ(hostlib::LogCount(), 0);
}

#ifdef _WIN32
// Through the real backend: a writer that shares nothing holds the finished picture while
// the source loads it, and closes it later without changing its size or time.
TEST_F(SourceWatchTest, FileHeldByAWriterThatSharesNothingShowsOnceReleased) {
  fake.nativeFiles = true;
  ASSERT_TRUE(images.Write(L"@held", 200, 100));
  const std::wstring path = images.Expand(L"@held");
  HANDLE writer =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Create(L"@held");
  ASSERT_EQ(Width(), 32.0f);
  for (int i = 0; i < 4; ++i)
    Check();
  EXPECT_EQ(Width(), 32.0f);
  EXPECT_EQ(Reloads(), 0);

  CloseHandle(writer);
  Check();
  EXPECT_EQ(Width(), 200.0f);
  EXPECT_EQ(Reloads(), 1);
}
#endif

// ---- which reloads of a followed file rescale the scene item ----

// The item shows @big at half its natural size; @late is missing until after the steps,
// then appears as 200 by 100 (cut short at first when the case says so).
struct RescaleCase {
  const char *name;
  std::vector<std::wstring> commands;
  bool hostSetsPath;  // then the host sets "path" to @late and calls UpdateSettings
  bool cutShortFirst;
  int cx;  // after the reload that shows @late
  int updates;
};
void PrintTo(const RescaleCase &c, std::ostream *out) {
  *out << c.name;
}

class SourceReloadRescale : public SourceWatchTest, public ::testing::WithParamInterface<RescaleCase> {};

TEST_P(SourceReloadRescale, OnlyAFollowedCommandWithHintsRescales) {
  const RescaleCase &c = GetParam();
  element->SetInt(L"cx", 320);
  element->SetInt(L"cy", 240);
  element->SetInt(L"orix", 640);
  element->SetInt(L"oriy", 480);
  ASSERT_TRUE(images.Write(L"@big2", 640, 480));
  SetInfo(L"@big2", File(1000, 1));
  Create(L"@big");
  for (const std::wstring &command : c.commands)
    Command(command);
  if (c.hostSetsPath) {
    data->SetString(L"path", images.Expand(L"@late").c_str());
    source->UpdateSettings();
  }
  ASSERT_EQ(Width(), 32.0f);

  if (c.cutShortFirst) {
    WriteHalf(L"@late", 200, 100);
    SetInfo(L"@late", File(50, 1));
    Check();
    Check();
    ASSERT_EQ(Reloads(), 1);
    ASSERT_EQ(Width(), 32.0f);
  }
  ASSERT_TRUE(images.Write(L"@late", 200, 100));
  SetInfo(L"@late", File(100, 2));
  Check();
  Check();

  EXPECT_EQ(Width(), 200.0f);
  EXPECT_EQ(Stored(L"cx"), c.cx);
  EXPECT_EQ(scene.UpdateCount(0), c.updates);
}

INSTANTIATE_TEST_SUITE_P(
    Watch, SourceReloadRescale,
    ::testing::Values(
        // The command's rescale to the error texture, then the reload's: half of 200.
        RescaleCase{"CommandWithHints", {L"5|@late|1|1"}, false, false, 100, 2},
        RescaleCase{"CommandWithHintsReloadedTwice", {L"5|@late|1|1"}, false, true, 100, 2},
        RescaleCase{
            "CommandWithoutHintsAfterAHintedOne", {L"4|@big2|1|1", L"5|@late|0|0"}, false, false, 320, 0},
        RescaleCase{"PathSetByTheHostAfterAHintedCommand", {L"4|@big2|1|1"}, true, false, 320, 0},
        RescaleCase{"PathSetByTheHostAtCreation", {}, true, false, 320, 0}),
    [](const ::testing::TestParamInfo<RescaleCase> &info) { return std::string(info.param.name); });

}  // namespace
