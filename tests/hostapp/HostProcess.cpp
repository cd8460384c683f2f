/*
 * Runs a program as a child process, with its output and errors sent to one file, and reports its
 * exit code, through Win32 calls or POSIX ones. Start stores the child's handle or pid in the
 * object; Wait collects the child and resets that field, so a second Wait returns -1. A child that
 * is ended at the time limit also gives -1.
 */
#include "HostProcess.h"

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace hostapp_test {

// A host that runs longer than this is stuck: it is ended and reported as failed.
const int kWaitLimitMs = 60000;

#if defined(_WIN32)
namespace {

// A command line whose arguments hold no double quotes.
std::wstring CommandLine(const std::wstring &program, const std::vector<std::string> &arguments) {
  std::wstring line = L"\"" + program + L"\"";
  for (const std::string &argument : arguments) {
    line += L" \"" + std::filesystem::path(argument).wstring() + L"\"";
  }
  return line;
}

}  // namespace

bool HostProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                        const std::string &folder, const std::string &errorFile) {
  // The TRUE makes the file handle inheritable; without it the child could not write to the file.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  std::wstring errorPath = std::filesystem::path(errorFile).wstring();
  HANDLE error = CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (error == INVALID_HANDLE_VALUE) {
    return false;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = error;
  startup.hStdError = error;
  PROCESS_INFORMATION info = {};
  std::wstring programPath = std::filesystem::path(program).wstring();
  std::wstring line = CommandLine(programPath, arguments);
  std::wstring directory = std::filesystem::path(folder).wstring();
  // CreateProcessW may write into the command line, so it gets a modifiable buffer.
  BOOL started = CreateProcessW(programPath.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                directory.c_str(), &startup, &info);
  CloseHandle(error);
  if (!started) {
    return false;
  }
  CloseHandle(info.hThread);
  process = info.hProcess;
  return true;
}

int HostProcess::Wait() {
  if (process == nullptr) {
    return -1;
  }
  if (WaitForSingleObject(process, kWaitLimitMs) != WAIT_OBJECT_0) {
    TerminateProcess(process, 99);
    // TerminateProcess returns before the process is gone, so this waits for the actual end.
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    process = nullptr;
    return -1;
  }
  DWORD status = 0;
  BOOL known = GetExitCodeProcess(process, &status);
  CloseHandle(process);
  process = nullptr;
  return known ? static_cast<int>(status) : -1;
}

void HostProcess::RequestStop() {}

void SetEnvironment(const char *name, const char *value) {
  // Here an empty value removes the variable, so null and "" act alike.
  _putenv_s(name, value != nullptr ? value : "");
}

#else

bool HostProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                        const std::string &folder, const std::string &errorFile) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &argument : arguments) {
    argv.push_back(const_cast<char *>(argument.c_str()));
  }
  argv.push_back(nullptr);
  pid = fork();
  if (pid < 0) {
    return false;
  }
  // Start has already succeeded in the parent, so a failure here shows only as exit code 127 from
  // Wait. _exit skips the exit handlers and stdio buffers copied from the parent.
  if (pid == 0) {
    // Opened before chdir, so a relative errorFile starts from the parent's folder, while a
    // relative program path starts from the new one.
    int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error < 0 || chdir(folder.c_str()) != 0) {
      _exit(127);
    }
    dup2(error, STDOUT_FILENO);
    dup2(error, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return true;
}

int HostProcess::Wait() {
  if (pid < 0) {
    return -1;
  }
  int status = 0;
  pid_t done = 0;
  // WNOHANG gives 0 while the child runs: up to 6000 polls, 10 ms apart.
  for (int waited = 0; done == 0 && waited < kWaitLimitMs; waited += 10) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) {
      usleep(10000);
    }
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
    return -1;
  }
  pid = -1;
  // Death by a signal, such as an unhandled SIGTERM from RequestStop, counts as -1.
  if (done < 0 || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

void HostProcess::RequestStop() {
  // After Wait pid is -1, which kill would take as every process it may signal.
  if (pid > 0) {
    kill(pid, SIGTERM);
  }
}

void SetEnvironment(const char *name, const char *value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}

#endif

}  // namespace hostapp_test
