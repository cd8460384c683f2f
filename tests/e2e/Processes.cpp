#include "tests/e2e/Processes.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <sstream>
#endif

namespace e2e {

namespace {

// How long a process that was killed may take to disappear.
constexpr int kGoneWithinMs = 5000;

}  // namespace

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

#else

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

#endif

}  // namespace e2e
