// Starts the helper program as a child the test controls, and always ends and reaps it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ChildProcess {
public:
  ChildProcess() = default;
  // Kills the child if it still runs, and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // Starts program with arguments (no spaces or quotes in them); false on failure.
  bool Start(const std::string &program, const std::vector<std::string> &arguments);
  // The child's process id.
  uint32_t Id() const { return id_; }
  // Waits up to timeoutMs for the child to end: its exit code, or -1 while it still runs.
  int Wait(int timeoutMs);
  // Ends the child at once, as a crash would, and waits for it.
  void Kill();

private:
  uint32_t id_ = 0;
  void *process_ = nullptr;  // the process handle on Windows
  bool running_ = false;
  int exitCode_ = -1;
};

// The helper program, beside the running test program.
std::string HelperProgram();

// Waits up to timeoutMs for path to exist and returns its contents; empty on time-out or
// when child ended first.
std::string WaitForFile(const std::string &path, int timeoutMs, ChildProcess *child = nullptr);
