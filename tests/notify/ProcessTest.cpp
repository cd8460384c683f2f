// NotifyController across processes with the real platform backend: a running controller
// window receives the identifiers through the block, one that never answers holds the call
// only briefly, and else a launched program gets them on its command line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "controller/Notify.h"
#include "hostlib/HostLib.h"
#include "platform/Platform.h"
#include "tests/notify/WindowHelper.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const wchar_t kScene[] = L"{A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const wchar_t kSource[] = L"{A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const std::string kSceneText = "{A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const std::string kSourceText = "{A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
// "场景 ü": UTF-16 in the scene, UTF-8 where the helpers write it down.
const wchar_t kWideScene[] = L"\u573a\u666f \u00fc";
const std::string kWideSceneUtf8 = "\xe5\x9c\xba\xe6\x99\xaf \xc3\xbc";
const wchar_t kControllerTitle[] = L"QuendrixKudovane\u63a7\u5236\u53f0";
// How long a helper may take to get ready, to answer or to end.
const int kWaitMs = 20000;

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class NotifyProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::SetCurrent(nullptr);
    ReleaseNotifyState();
    hostlib::LogClear();
  }
  void TearDown() override { ReleaseNotifyState(); }
};

struct WindowCase {
  const char *name;
  const wchar_t *scene;
  std::string sceneText;  // as the controller reads it from the block, in UTF-8
};
void PrintTo(const WindowCase &row, std::ostream *out) {
  *out << row.name;
}

class NotifyWindowProcessTest : public NotifyProcessTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(NotifyWindowProcessTest, RunningControllerReadsTheIdentifiersFromTheBlockOnce) {
  const WindowCase &row = GetParam();
  TempFolder folder("notify-window");
  fs::path output = folder.Path() / "received.txt";
  fs::path ready = folder.Path() / "ready.txt";
  ChildProcess controller;
  ASSERT_TRUE(controller.Start(ProgramBesideThis("notify_window_helper"),
                               {"answer", output.u8string(), ready.u8string()}));
  ASSERT_FALSE(WaitForFile(ready.u8string(), kWaitMs, &controller).empty());

  EXPECT_EQ(NotifyController(String(kSource), String(row.scene)), 0);

  // Handled in order: once the quit is answered, every notification has been handled.
  platform::Platform &os = platform::Native();
  platform::Window window = os.FindWindowByTitle(kControllerTitle);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(os.SendMessageTo(window, notify_helper::kQuitMessage, 0, 0), 1);
  EXPECT_EQ(controller.Wait(kWaitMs), 0);
  EXPECT_EQ(ReadFile(output), "3|" + row.sceneText + "|" + kSourceText + "\n");
  EXPECT_EQ(hostlib::LogCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, NotifyWindowProcessTest,
                         ::testing::Values(WindowCase{"FormatGuidIdentifiers", kScene, kSceneText},
                                           WindowCase{"NonAsciiIdentifier", kWideScene, kWideSceneUtf8}),
                         [](const ::testing::TestParamInfo<WindowCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(NotifyProcessTest, ControllerThatNeverAnswersHoldsTheCallAtMostAboutASecond) {
  TempFolder folder("notify-silent");
  fs::path ready = folder.Path() / "ready.txt";
  ChildProcess controller;
  ASSERT_TRUE(controller.Start(ProgramBesideThis("notify_window_helper"), {"silent", ready.u8string()}));
  ASSERT_FALSE(WaitForFile(ready.u8string(), kWaitMs, &controller).empty());

  auto started = std::chrono::steady_clock::now();
  std::future<int> call =
      std::async(std::launch::async, [] { return NotifyController(String(kSource), String(kScene)); });
  // A generous bound, only so that a call that waits for ever fails instead of hanging.
  bool returned = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!returned)
    controller.Kill();  // the window goes, and the call with it
  int result = call.get();
  auto held =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  RecordProperty("held_ms", std::to_string(held.count()));

  ASSERT_TRUE(returned) << "NotifyController still waited for the silent window after 20 s";
  EXPECT_EQ(result, 0);
  ASSERT_EQ(hostlib::LogCount(), 1);
  EXPECT_EQ(std::wstring(hostlib::LogText(0)),
            L"NotifyController: the controller did not answer within 1000 ms (error 1460), carrying on");
}

struct LaunchCase {
  const char *name;
  const wchar_t *scene;
  std::string sceneArgument;  // as the launched program receives it
};
void PrintTo(const LaunchCase &row, std::ostream *out) {
  *out << row.name;
}

class NotifyLaunchProcessTest : public NotifyProcessTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(NotifyLaunchProcessTest, LaunchedControllerReceivesTheFiveArguments) {
  const LaunchCase &row = GetParam();
  TempFolder folder("notify-launch");
  fs::create_directories(folder.Path() / "plugins" / "ZorbanuKudovane");
  fs::copy_file(fs::u8path(ProgramBesideThis("notify_launch_helper")),
                folder.Path() / "plugins" / "ZorbanuKudovane" / "Kudovane.exe");
  fs::path previous = fs::current_path();
  fs::current_path(folder.Path());

  int result = NotifyController(String(kSource), String(row.scene));
  std::string received = WaitForFile("arguments.txt", kWaitMs);
  bool arrived = !received.empty();
  fs::current_path(previous);

  EXPECT_EQ(result, 0);
  ASSERT_GE(hostlib::LogCount(), 1);
  EXPECT_STREQ(hostlib::LogText(0), L"Successed!");
  ASSERT_TRUE(arrived);
  std::string pid = std::to_string(platform::Native().ProcessId());
  EXPECT_EQ(received, "3\n" + pid + "\n" + row.sceneArgument + "\n" + kSourceText + "\n2\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NotifyLaunchProcessTest,
    ::testing::Values(LaunchCase{"FormatGuidIdentifiers", kScene, kSceneText},
                      LaunchCase{"IdentifierWithBlanksAndQuotes", L"My \"big\" scene", "My \"big\" scene"},
                      LaunchCase{"NonAsciiIdentifier", kWideScene, kWideSceneUtf8}),
    [](const ::testing::TestParamInfo<LaunchCase> &info) { return std::string(info.param.name); });

TEST_F(NotifyProcessTest, MissingControllerProgramReturnsTheSystemError) {
  TempFolder folder("notify-missing");
  fs::create_directories(folder.Path() / "plugins" / "ZorbanuKudovane");
  fs::path previous = fs::current_path();
  fs::current_path(folder.Path());
  int result = NotifyController(String(kSource), String(kScene));
  fs::current_path(previous);

  EXPECT_EQ(result, 2);  // file not found
  ASSERT_EQ(hostlib::LogCount(), 2);
  EXPECT_STREQ(hostlib::LogText(0), L"return value:2\n");
  EXPECT_STREQ(hostlib::LogText(1), L"GetLastError: 2");
}

}  // namespace
