// A child process that a test starts and that never outlives the test: the destructor
// kills it if it is still running.
#pragma once

#include <string>
#include <vector>

namespace tool_test {

class ChildProcess {
public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // Starts program (a path relative to the current folder) with UTF-8 arguments; its output
  // goes to the test's. False when it cannot start.
  bool Start(const std::string &program, const std::vector<std::string> &arguments);
  // Waits up to timeoutMs for the process to end; its exit code, or -1 when it is still running.
  int Wait(int timeoutMs);
  // Ends the process at once if it is running.
  void Kill();

private:
#ifdef _WIN32
  void *process_ = nullptr;
#else
  int pid_ = -1;
#endif
  int exitCode_ = -1;
};

// The stand-in controller in the run folder, which is the tests' current folder.
std::string ControllerProgram();

}  // namespace tool_test
