#include "tests/e2e/Processes.h"

#include <chrono>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#endif

namespace e2e {

namespace {

// How long a process that was killed may take to disappear.
constexpr int kGoneWithinMs = 5000;

}  // namespace

ChildProcess::~ChildProcess() {
  Kill();
}

void ProcessGuard::Guard(uint32_t id, const std::string &program) {
  if (id != id_) {
    End();
  }
  id_ = id;
  program_ = program;
}

ProcessGuard::~ProcessGuard() {
  End();
}

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string &text) {
  return std::filesystem::u8path(text).wstring();
}

}  // namespace

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                         const std::string &folder, const std::string &outputFile) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(Wide(outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    return false;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  std::wstring file = Wide(program);
  std::wstring line = L"\"" + file + L"\"";
  for (const std::string &argument : arguments) {
    line += L" \"" + Wide(argument) + L"\"";
  }
  PROCESS_INFORMATION info = {};
  const BOOL started = CreateProcessW(file.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      Wide(folder).c_str(), &startup, &info);
  CloseHandle(output);
  if (!started) {
    return false;
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  running_ = true;
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  if (!running_) {
    return exitCode_;
  }
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  process_ = nullptr;
  running_ = false;
  exitCode_ = static_cast<int>(code);
  return exitCode_;
}

void ChildProcess::Kill() {
  if (!running_) {
    return;
  }
  TerminateProcess(process_, 255);
  Wait(kGoneWithinMs);
}

void ProcessGuard::End() {
  if (id_ == 0) {
    return;
  }
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id_);
  id_ = 0;
  if (!process) {
    return;  // already gone
  }
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process, 255);
    WaitForSingleObject(process, kGoneWithinMs);
  }
  CloseHandle(process);
}

uint32_t ThisProcessId() {
  return GetCurrentProcessId();
}

void SetEnvironment(const std::string &name, const std::string &value) {
  SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

#else

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                         const std::string &folder, const std::string &outputFile) {
  const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) {
    return false;
  }
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &argument : arguments) {
    argv.push_back(const_cast<char *>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    if (chdir(folder.c_str()) != 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) {
      _exit(127);
    }
    const int input = open("/dev/null", O_RDONLY);
    if (input >= 0) {
      dup2(input, 0);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(output);
  if (pid < 0) {
    return false;
  }
  id_ = static_cast<uint32_t>(pid);
  running_ = true;
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  if (!running_) {
    return exitCode_;
  }
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    if (done == static_cast<pid_t>(id_) || (done < 0 && errno != EINTR)) {
      running_ = false;
      exitCode_ = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return exitCode_;
    }
    if (std::chrono::steady_clock::now() >= due) {
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::Kill() {
  if (!running_) {
    return;
  }
  kill(static_cast<pid_t>(id_), SIGKILL);
  Wait(kGoneWithinMs);
}

namespace {

std::string ProcFile(pid_t pid, const char *name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// Runs and is not a zombie waiting for a parent that may never reap it.
bool Alive(pid_t pid) {
  const std::string stat = ProcFile(pid, "stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

}  // namespace

void ProcessGuard::End() {
  if (id_ == 0) {
    return;
  }
  const pid_t pid = static_cast<pid_t>(id_);
  id_ = 0;
  // The id may be another process's by now if ours ended long ago.
  if (!Alive(pid) || ProcFile(pid, "cmdline").find(program_) == std::string::npos) {
    return;
  }
  kill(pid, SIGKILL);
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGoneWithinMs);
  while (Alive(pid) && std::chrono::steady_clock::now() < due) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

uint32_t ThisProcessId() {
  return static_cast<uint32_t>(getpid());
}

void SetEnvironment(const std::string &name, const std::string &value) {
  setenv(name.c_str(), value.c_str(), 1);
}

#endif

}  // namespace e2e
