/*
 * Runs a child process through Win32 handles or through posix_spawn and waitpid, chosen at build
 * time. Start sets running_, and Wait clears it once it has collected the exit code, which later
 * calls return from exitCode_ without touching the process again. Kill finishes through Wait, and
 * WaitForFile polls with Wait(0) to notice a child that ended early.
 */
#include "tests/platform/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

ChildProcess::~ChildProcess() {
  if (running_)
    Kill();
#ifdef _WIN32
  // Closed only after Kill, which still waits on this handle.
  if (process_)
    CloseHandle(process_);
#endif
}

#ifdef _WIN32

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments) {
  // The quotes keep a program path with spaces as one argument; the arguments are joined bare, so
  // a space would split one in two.
  std::string commandLine = "\"" + program + "\"";
  for (const std::string &argument : arguments)
    commandLine += " " + argument;
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return false;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  running_ = true;
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  if (!running_)
    return exitCode_;
  // A timeout of -1 becomes INFINITE in the cast, which Kill relies on.
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  running_ = false;
  exitCode_ = static_cast<int>(code);
  return exitCode_;
}

void ChildProcess::Kill() {
  if (!running_)
    return;
  // 137 is 128 + 9, what the POSIX Wait reports for SIGKILL, so a killed child looks the same on
  // both systems.
  TerminateProcess(process_, 137);
  Wait(-1);
}

std::string HelperProgram() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return (std::filesystem::path(path).parent_path() / "platform_helper.exe").string();
}

#else

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments) {
  std::vector<std::string> all = arguments;
  all.insert(all.begin(), program);
  std::vector<char *> argv;
  // argv points into the strings of all, which must stay unchanged until posix_spawn returns.
  for (std::string &argument : all)
    argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  id_ = static_cast<uint32_t>(pid);
  running_ = true;
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (running_) {
    int status;
    pid_t done = waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    if (done == static_cast<pid_t>(id_)) {
      running_ = false;
      // An exit with 3 gives 3; death by SIGKILL (9) gives 137.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // Checked after waitpid, so Wait(0) still polls once; a negative timeout never expires.
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return exitCode_;
}

void ChildProcess::Kill() {
  if (!running_)
    return;
  kill(static_cast<pid_t>(id_), SIGKILL);
  Wait(-1);
}

std::string HelperProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "platform_helper").string();
}

#endif

std::string WaitForFile(const std::string &path, int timeoutMs, ChildProcess *child) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }
    // Wait(0) may reap the child here, but its exit code stays available from a later Wait.
    if (child && child->Wait(0) != -1)
      return std::string();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::string();
}
