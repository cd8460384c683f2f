#include "tests/support/ChildProcess.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
extern char **environ;
#endif

ChildProcess::~ChildProcess() {
  Kill();
}

#ifdef _WIN32

namespace {

// UTF-8 to UTF-16; false when text is not valid UTF-8.
bool Widen(const std::string &text, std::wstring *wide) {
  wide->clear();
  if (text.empty())
    return true;
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                 nullptr, 0);
  if (size <= 0)
    return false;
  wide->resize(static_cast<size_t>(size));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                             &(*wide)[0], size) == size;
}

// Quotes argument for CommandLineToArgvW: backslashes double only before a quote.
std::wstring Quote(const std::wstring &argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments) {
  std::wstring file, argument;
  if (!Widen(program, &file))
    return false;
  std::wstring line = Quote(file);
  for (const std::string &text : arguments) {
    if (!Widen(text, &argument))
      return false;
    line += L" " + Quote(argument);
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(file.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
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
  DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  if (WaitForSingleObject(process_, wait) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  process_ = nullptr;
  running_ = false;
  exitCode_ = static_cast<int>(code);
  return exitCode_;
}

void ChildProcess::Kill() {
  if (!running_)
    return;
  TerminateProcess(process_, 137);
  Wait(-1);
}

#else

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments) {
  std::vector<std::string> all = arguments;
  all.insert(all.begin(), program);
  std::vector<char *> argv;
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
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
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
    if (child && child->Wait(0) != -1)
      return std::string();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::string();
}
