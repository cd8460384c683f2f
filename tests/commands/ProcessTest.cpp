// A second process writes the command block through the real backend (POSIX shared
// memory natively, Win32 file mappings under Wine) and a real source applies it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/HostLib.h"
#include "platform/Platform.h"
#include "plugin/Callbacks.h"
#include "tests/commands/TestImages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace {

#ifdef _WIN32
const char kWriterName[] = "commands_block_writer.exe";
#else
const char kWriterName[] = "commands_block_writer";
#endif

// The folder of this test program, where the writer is built too.
std::filesystem::path OwnFolder() {
#ifdef _WIN32
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, length)).parent_path();
#else
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

// A child program, killed and waited for when the holder goes.
class ChildProcess {
public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  bool Start(const std::filesystem::path &program, const std::vector<std::string> &arguments) {
#ifdef _WIN32
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const std::string &argument : arguments)
      line += L" \"" + std::wstring(argument.begin(), argument.end()) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.wstring().c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
      return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    return true;
#else
    std::string file = program.string();
    std::vector<char *> argv;
    argv.push_back(&file[0]);
    std::vector<std::string> copies = arguments;
    for (std::string &argument : copies)
      argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return posix_spawn(&pid_, file.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
#endif
  }

  void Stop() {
#ifdef _WIN32
    if (!process_)
      return;
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
#else
    if (pid_ <= 0)
      return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
#endif
  }

private:
#ifdef _WIN32
  HANDLE process_ = nullptr;
#else
  pid_t pid_ = 0;
#endif
};

TEST(CommandProcessTest, CommandWrittenByAnotherProcessIsApplied) {
  TestImages images("commands-process");
  ASSERT_TRUE(images.Write(L"@first", 64, 32));
  ASSERT_TRUE(images.Write(L"@second", 200, 100));
  XElement sceneElement(L"scene");
  sceneElement.SetString(L"sceneGuid", L"{5CE7E000-0000-0000-0000-000000000002}");
  XElement *element = sceneElement.CreateElement(L"pic");
  element->SetInt(L"cx", 32);
  element->SetInt(L"cy", 16);
  element->SetInt(L"orix", 64);
  element->SetInt(L"oriy", 32);
  XElement *data = element->CreateElement(L"data");
  data->SetString(L"path", images.Expand(L"@first").c_str());
  hostlib::StandInScene scene(&sceneElement);
  hostlib::SetCurrentScene(&scene);
  ImageSource *source = CreateSource(data);
  ASSERT_NE(source, nullptr);
  scene.AddItem(element, source);
  source->Tick(0.03f);  // opens the block before the writer does

  // An id of this run only, so that a block left by another run is never taken for it.
  std::string id = std::to_string(100000 + platform::Native().ProcessId() % 100000);
  std::wstring second = images.Expand(L"@second");
  std::string command = id + "|" + std::string(second.begin(), second.end()) + "|1|1";
  ChildProcess writer;
  ASSERT_TRUE(writer.Start(OwnFolder() / kWriterName, {command, "60"}));

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (data->GetString(L"path", L"").Array() != second && std::chrono::steady_clock::now() < deadline) {
    source->Tick(0.03f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  writer.Stop();

  EXPECT_EQ(std::wstring(data->GetString(L"path", L"").Array()), second);
  EXPECT_EQ(source->GetSize().x, 200.0f);
  EXPECT_EQ(element->GetInt(L"cx"), 100);
  EXPECT_EQ(element->GetInt(L"cy"), 50);
  EXPECT_EQ(scene.UpdateCount(0), 1);
  delete source;
  hostlib::SetCurrentScene(nullptr);
}

}  // namespace
