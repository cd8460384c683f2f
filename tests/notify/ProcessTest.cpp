// NotifyController across processes with the real platform backend: a running controller
// window receives the identifiers through the block, else a launched program gets them
// on its command line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controller/Notify.h"
#include "hostlib/HostLib.h"
#include "platform/Platform.h"
#include "tests/support/TempFolder.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace fs = std::filesystem;

namespace {

const wchar_t kScene[] = L"{A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const wchar_t kSource[] = L"{A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const std::string kSceneText = "{A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const std::string kSourceText = "{A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";

// The folder of this test program, where the helper programs are built.
fs::path ProgramFolder() {
#if defined(_WIN32)
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, length)).parent_path();
#else
  return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

fs::path HelperPath(const char *name) {
#if defined(_WIN32)
  return ProgramFolder() / (std::string(name) + ".exe");
#else
  return ProgramFolder() / name;
#endif
}

// Waits up to 20 s for a file to appear.
bool WaitForFile(const fs::path &path) {
  for (int waited = 0; waited < 20000; waited += 20) {
    if (fs::exists(path))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A helper program started by the test, killed if still running when it goes.
class ChildProcess {
public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;
  ~ChildProcess() {
    if (running_)
      Kill();
  }

  bool Start(const fs::path &program, const std::vector<std::string> &arguments) {
#if defined(_WIN32)
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    for (const std::string &argument : arguments)
      commandLine += L" \"" + fs::path(argument).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.wstring().c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info))
      return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
#else
    std::string file = program.string();
    std::vector<char *> argv{&file[0]};
    std::vector<std::string> copies(arguments);
    for (std::string &argument : copies)
      argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, file.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
      return false;
#endif
    running_ = true;
    return true;
  }

  // Waits up to 20 s for the program to end; its exit status, or -1 if it did not end.
  int Wait() {
    if (!running_)
      return exitCode_;
#if defined(_WIN32)
    if (WaitForSingleObject(process_, 20000) != WAIT_OBJECT_0)
      return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    exitCode_ = static_cast<int>(code);
#else
    int status = 0;
    for (int waited = 0;; waited += 20) {
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        break;
      if (waited >= 20000)
        return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
#endif
    running_ = false;
    return exitCode_;
  }

private:
  void Kill() {
#if defined(_WIN32)
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
#else
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
#endif
    running_ = false;
  }

  bool running_ = false;
  int exitCode_ = -1;
#if defined(_WIN32)
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = 0;
#endif
};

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
  ASSERT_TRUE(controller.Start(HelperPath("notify_window_helper"), {output.string(), ready.string()}));
  ASSERT_TRUE(WaitForFile(ready));

  EXPECT_EQ(NotifyController(String(kSource), String(kScene)), 0);

  // The message is sent synchronously: the helper has written the file before it returns.
  ASSERT_TRUE(fs::exists(output));
  EXPECT_EQ(ReadFile(output), "3|" + kSceneText + "|" + kSourceText);
  EXPECT_EQ(controller.Wait(), 0);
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
  fs::copy_file(HelperPath("notify_launch_helper"),
                folder.Path() / "plugins" / "ZorbanuKudovane" / "Kudovane.exe");
  fs::path previous = fs::current_path();
  fs::current_path(folder.Path());

  int result = NotifyController(String(kSource), String(row.scene));
  bool arrived = WaitForFile("arguments.txt");
  std::string received = arrived ? ReadFile("arguments.txt") : "";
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
