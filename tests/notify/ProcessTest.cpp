// NotifyController across processes with the real platform backend: a running controller
// window receives the identifiers through the block, else a launched program gets them
// on its command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "controller/Notify.h"
#include "hostlib/HostLib.h"
#include "platform/Platform.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const wchar_t kScene[] = L"{A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const wchar_t kSource[] = L"{A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const std::string kSceneText = "{A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const std::string kSourceText = "{A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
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

TEST_F(NotifyProcessTest, RunningControllerReadsTheIdentifiersFromTheBlock) {
  TempFolder folder("notify-window");
  fs::path output = folder.Path() / "received.txt";
  fs::path ready = folder.Path() / "ready.txt";
  ChildProcess controller;
  ASSERT_TRUE(
      controller.Start(ProgramBesideThis("notify_window_helper"), {output.u8string(), ready.u8string()}));
  ASSERT_FALSE(WaitForFile(ready.u8string(), kWaitMs, &controller).empty());

  EXPECT_EQ(NotifyController(String(kSource), String(kScene)), 0);

  // The message is sent synchronously: the helper has written the file before it returns.
  ASSERT_TRUE(fs::exists(output));
  EXPECT_EQ(ReadFile(output), "3|" + kSceneText + "|" + kSourceText);
  EXPECT_EQ(controller.Wait(kWaitMs), 0);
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
                      LaunchCase{"IdentifierWithBlanksAndQuotes", L"My \"big\" scene", "My \"big\" scene"}),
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
