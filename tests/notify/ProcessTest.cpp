// NotifyController across processes with the real platform backend: a running controller
// window receives the identifiers through the block (and may send to the host's windows
// before it answers), one that never answers holds the call only briefly, and else a
// launched program gets them on its command line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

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
// The most a call to a controller that does not answer may take: the 1000 ms bound and
// room for a loaded machine.
const auto kMostHeld = std::chrono::milliseconds(1500);

using Milliseconds = std::chrono::milliseconds;

Milliseconds Since(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - started);
}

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

// The host's own window, which the controller sends to while it handles 1045.
struct HostWindow {
  int asked = 0;
  std::thread::id thread;  // that handled the last message
};

intptr_t OnHostMessage(void *context, uint32_t message, uintptr_t, intptr_t) {
  if (message != notify_helper::kAskBackMessage)
    return 0;
  auto *host = static_cast<HostWindow *>(context);
  ++host->asked;
  host->thread = std::this_thread::get_id();
  return notify_helper::kAskBackAnswer;
}

TEST_F(NotifyProcessTest, ControllerThatSendsToTheHostsWindowBeforeAnsweringIsAnsweredInTime) {
  TempFolder folder("notify-ask-back");
  fs::path output = folder.Path() / "received.txt";
  fs::path ready = folder.Path() / "ready.txt";
  // Window titles are one namespace for all processes under Wine.
  std::string hostTitle = "KudovaneHost-" + std::to_string(platform::Native().ProcessId());
  HostWindow host;
  platform::MessageWindow hostWindow;
  ASSERT_TRUE(
      hostWindow.Create(std::wstring(hostTitle.begin(), hostTitle.end()).c_str(), OnHostMessage, &host));
  ChildProcess controller;
  ASSERT_TRUE(controller.Start(ProgramBesideThis("notify_window_helper"),
                               {"answer", output.u8string(), ready.u8string(), hostTitle}));
  ASSERT_FALSE(WaitForFile(ready.u8string(), kWaitMs, &controller).empty());

  EXPECT_EQ(NotifyController(String(kSource), String(kScene)), 0);
  EXPECT_EQ(host.asked, 1) << "the host's window was not answered while the call waited";
  EXPECT_EQ(host.thread, std::this_thread::get_id());
  EXPECT_EQ(hostlib::LogCount(), 0) << hostlib::LogText(0);

  // Should the call have returned first, the controller still waits for its answer.
  auto started = std::chrono::steady_clock::now();
  while (host.asked == 0 && Since(started) < Milliseconds(kWaitMs))
    hostWindow.PumpMessages(50);
  platform::Platform &os = platform::Native();
  platform::Window window = os.FindWindowByTitle(kControllerTitle);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(os.SendMessageTo(window, notify_helper::kQuitMessage, 0, 0), 1);
  EXPECT_EQ(controller.Wait(kWaitMs), 0);
  EXPECT_EQ(ReadFile(output), "3|" + kSceneText + "|" + kSourceText + " 77\n");
}

// Starts the helper whose controller window never handles a message.
void StartSilentController(ChildProcess &controller, const TempFolder &folder) {
  fs::path ready = folder.Path() / "ready.txt";
  ASSERT_TRUE(controller.Start(ProgramBesideThis("notify_window_helper"), {"silent", ready.u8string()}));
  ASSERT_FALSE(WaitForFile(ready.u8string(), kWaitMs, &controller).empty());
}

// Calls NotifyController from a thread of its own and tells how long the call took; a call
// still waiting after 20 s ends the controller, so that the test fails instead of hanging.
Milliseconds HeldNotify(ChildProcess &controller, int *result, bool *returned) {
  std::future<Milliseconds> call = std::async(std::launch::async, [result] {
    auto started = std::chrono::steady_clock::now();
    *result = NotifyController(String(kSource), String(kScene));
    return Since(started);
  });
  *returned = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!*returned)
    controller.Kill();  // the window goes, and the call with it
  return call.get();
}

const wchar_t kTimeoutLine[] =
    L"NotifyController: the controller did not answer within 1000 ms (error 1460), carrying on";

TEST_F(NotifyProcessTest, ControllerThatNeverAnswersHoldsTheCallAtMostAboutASecond) {
  TempFolder folder("notify-silent");
  ChildProcess controller;
  StartSilentController(controller, folder);
  if (HasFatalFailure())
    return;

  int result = -2;
  bool returned = false;
  Milliseconds held = HeldNotify(controller, &result, &returned);
  RecordProperty("held_ms", std::to_string(held.count()));

  ASSERT_TRUE(returned) << "NotifyController still waited for the silent window after 20 s";
  EXPECT_LE(held.count(), kMostHeld.count()) << "ms";
  EXPECT_EQ(result, 0);
  ASSERT_EQ(hostlib::LogCount(), 1);
  EXPECT_EQ(std::wstring(hostlib::LogText(0)), kTimeoutLine);
}

#if defined(_WIN32)
// Windows takes a window for hung once its thread has not looked for messages for 5 s; the
// POSIX stand-in keeps no such record.
TEST_F(NotifyProcessTest, ControllerThatWindowsTakesForHungIsNotWaitedFor) {
  TempFolder folder("notify-hung");
  ChildProcess controller;
  StartSilentController(controller, folder);
  if (HasFatalFailure())
    return;
  HWND window = FindWindowW(NULL, kControllerTitle);
  ASSERT_NE(window, nullptr);
  auto started = std::chrono::steady_clock::now();
  while (!IsHungAppWindow(window) && Since(started) < Milliseconds(kWaitMs))
    std::this_thread::sleep_for(Milliseconds(50));
  ASSERT_TRUE(IsHungAppWindow(window));

  int result = -2;
  bool returned = false;
  Milliseconds held = HeldNotify(controller, &result, &returned);
  RecordProperty("held_ms", std::to_string(held.count()));

  ASSERT_TRUE(returned);
  EXPECT_LT(held.count(), 500) << "ms: the hung window was waited for";
  EXPECT_EQ(result, 0);
  ASSERT_EQ(hostlib::LogCount(), 1);
  EXPECT_EQ(std::wstring(hostlib::LogText(0)), kTimeoutLine);
}
#endif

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

// A host folder without the controller logs the two lines a user meets: the program is
// not found (2), or, without its folder, the path is not found (3), which Wine's launch
// reports as a file not found.
TEST_F(NotifyProcessTest, MissingControllerProgramReturnsTheSystemError) {
  struct Case {
    const char *name;
    bool folderMade;
    int returned;
    int error;
  };
#if defined(_WIN32)
  const int withoutFolder = 2;
#else
  const int withoutFolder = 3;
#endif
  const Case cases[] = {{"folder without the program", true, 2, 2},
                        {"no controller folder", false, withoutFolder, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is a first request: one within two seconds of another would be dropped.
    ReleaseNotifyState();
    hostlib::LogClear();
    TempFolder folder("notify-missing");
    if (c.folderMade) {
      fs::create_directories(folder.Path() / "plugins" / "ZorbanuKudovane");
    }
    fs::path previous = fs::current_path();
    fs::current_path(folder.Path());
    int result = NotifyController(String(kSource), String(kScene));
    fs::current_path(previous);

    EXPECT_EQ(result, c.error);
    ASSERT_EQ(hostlib::LogCount(), 2);
    EXPECT_EQ(std::wstring(hostlib::LogText(0)), L"return value:" + std::to_wstring(c.returned) + L"\n");
    EXPECT_EQ(std::wstring(hostlib::LogText(1)), L"GetLastError: " + std::to_wstring(c.error));
  }
}

}  // namespace
