// Runs the host program as a child process in a folder, its standard output and error into a file.
#pragma once

#include <string>
#include <vector>

namespace hostapp_test {

struct HostProcess {
  // Starts program with arguments in folder; standard output and error go to errorFile. False when it
  // cannot start.
  bool Start(const std::string &program, const std::vector<std::string> &arguments, const std::string &folder,
             const std::string &errorFile);
  // Waits for the process to end; its exit status, or -1 when it did not exit normally
  // (a process stuck for a minute is ended).
  int Wait();
  // Asks the process to stop as Ctrl+C would: SIGTERM (POSIX only).
  void RequestStop();

#if defined(_WIN32)
  void *process = nullptr;
#else
  int pid = -1;
#endif
};

// Sets or, with value nullptr, removes a variable of this process's environment, which
// child processes inherit.
void SetEnvironment(const char *name, const char *value);

}  // namespace hostapp_test
