// Processes of the end-to-end tests: the host started as a child, and the controller the
// plugin launches, which is not the test's child. Both are ended when their guard goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// A child process; the destructor kills it if it still runs and waits for it.
class ChildProcess {
public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // Starts program with arguments (no double quotes in them) in folder; standard output and
  // error go to outputFile. False when it cannot start.
  bool Start(const std::string &program, const std::vector<std::string> &arguments, const std::string &folder,
             const std::string &outputFile);
  // The child's process id, as the operating system gives it to the child itself.
  uint32_t Id() const { return id_; }
  // Waits up to timeoutMs for the child to end: its exit code, or -1 when it still runs
  // (or did not exit normally).
  int Wait(int timeoutMs);
  // Ends the child at once and waits for it.
  void Kill();

private:
  uint32_t id_ = 0;
  bool running_ = false;
  int exitCode_ = -1;
#ifdef _WIN32
  void *process_ = nullptr;
#endif
};

// A process known only by its id (the controller the plugin launched): the destructor
// ends it if it still runs and waits until it is gone.
class ProcessGuard {
public:
  ProcessGuard() = default;
  ~ProcessGuard();
  ProcessGuard(const ProcessGuard &) = delete;
  ProcessGuard &operator=(const ProcessGuard &) = delete;

  // Takes charge of the process id (0 for none) of a process whose program path holds
  // program; a process already guarded is ended first.
  void Guard(uint32_t id, const std::string &program);
  // Ends the guarded process, if any, and waits up to a few seconds until it is gone.
  void End();

private:
  uint32_t id_ = 0;
  std::string program_;
};

// This process's id.
uint32_t ThisProcessId();

// Sets a variable of this process's environment, which child processes inherit.
void SetEnvironment(const std::string &name, const std::string &value);

}  // namespace e2e
