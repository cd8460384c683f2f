// A child process that a test starts and that never outlives the test: the destructor
// kills it if it still runs and waits for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a child runs and where its output goes.
struct ChildOptions {
  // The child's current folder (UTF-8); empty: the test's. Give program as an absolute
  // path along with it: POSIX resolves a relative one in this folder, Windows in the test's.
  std::string folder;
  // The file (UTF-8, created or emptied) that receives the child's standard output and error,
  // and then its standard input is empty; empty: the child shares the test's.
  std::string outputFile;
};

class ChildProcess {
public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // Starts program with UTF-8 arguments, each reaching the child whole (quoted on Windows).
  // False when it cannot start (or its folder or output file cannot be used).
  bool Start(const std::string &program, const std::vector<std::string> &arguments,
             const ChildOptions &options = {});
  // The child's process id.
  uint32_t Id() const { return id_; }
  // Why the last Start failed: GetLastError on Windows, errno here; 0 after a Start that
  // worked or failed on its arguments.
  uint32_t StartError() const { return startError_; }
  // Waits up to timeoutMs (below 0: as long as it takes) for the child to end: its exit
  // code, or -1 while it still runs.
  int Wait(int timeoutMs);
  // Asks the child to stop as Ctrl+C would: SIGTERM on POSIX; nothing on Windows, where a
  // child without a console gets no such event.
  void RequestStop();
  // Ends the child at once, as a crash would, and waits for it.
  void Kill();

private:
  uint32_t id_ = 0;
  uint32_t startError_ = 0;
  void *process_ = nullptr;  // the process handle on Windows
  bool running_ = false;
  int exitCode_ = -1;
};

// Waits up to timeoutMs for path to exist and returns its contents; empty on time-out or
// when child ended first.
std::string WaitForFile(const std::string &path, int timeoutMs, ChildProcess *child = nullptr);

// The UTF-8 path of the program name (".exe" added on Windows) in the running test
// program's folder, where the helper programs are built.
std::string ProgramBesideThis(const std::string &name);

// Sets a variable of this process's environment, which child processes inherit.
void SetEnvironment(const std::string &name, const std::string &value);
// Removes a variable from this process's environment.
void RemoveEnvironment(const std::string &name);
