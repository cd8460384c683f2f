// A child process that a test starts and that never outlives the test: the destructor
// kills it if it still runs and waits for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ChildProcess {
public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // Starts program with UTF-8 arguments, each reaching the child whole (quoted on Windows);
  // its output goes to the test's. False when it cannot start.
  bool Start(const std::string &program, const std::vector<std::string> &arguments);
  // The child's process id.
  uint32_t Id() const { return id_; }
  // Waits up to timeoutMs (below 0: as long as it takes) for the child to end: its exit
  // code, or -1 while it still runs.
  int Wait(int timeoutMs);
  // Ends the child at once, as a crash would, and waits for it.
  void Kill();

private:
  uint32_t id_ = 0;
  void *process_ = nullptr;  // the process handle on Windows
  bool running_ = false;
  int exitCode_ = -1;
};

// Waits up to timeoutMs for path to exist and returns its contents; empty on time-out or
// when child ended first.
std::string WaitForFile(const std::string &path, int timeoutMs, ChildProcess *child = nullptr);
