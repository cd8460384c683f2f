/*
 * Runs another program for a test, through Win32 process calls on Windows and through posix_spawn
 * and waitpid elsewhere. Start keeps the process handle or pid, and that one field tells the other
 * methods whether there is a process to act on. A Wait that sees the process end releases it,
 * empties the field and keeps the exit code, which later Waits return at once. A Wait that times
 * out changes nothing and can be repeated.
 */
#include "ChildProcess.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
extern char **environ;
#endif

#include "tools/controller/Text.h"

namespace tool_test {

namespace {

#ifdef _WIN32
// Quotes argument for CommandLineToArgvW: backslashes double only before a quote.
std::u16string Quote(const std::u16string &argument) {
  std::u16string quoted = u"\"";
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run of backslashes is doubled and one more escapes the quote, so \"
    // becomes \\\". Before other characters the run stays as it is.
    quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, u'\\');
  return quoted + u"\"";
}
#endif

}  // namespace

ChildProcess::~ChildProcess() {
  Kill();
}

#ifdef _WIN32

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments) {
  std::u16string file, line, argument;
  if (!tool::Utf8ToUtf16(program, &file)) {
    return false;
  }
  line = Quote(file);
  for (const std::string &text : arguments) {
    if (!tool::Utf8ToUtf16(text, &argument)) {
      return false;
    }
    line += u" " + Quote(argument);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant one.
  if (!CreateProcessW(reinterpret_cast<const wchar_t *>(file.c_str()), reinterpret_cast<wchar_t *>(&line[0]),
                      nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  if (!process_) {
    return exitCode_;
  }
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  process_ = nullptr;
  exitCode_ = static_cast<int>(code);
  return exitCode_;
}

void ChildProcess::Kill() {
  if (!process_) {
    return;
  }
  // 137 is 128 + 9, the code a POSIX Wait gives for a process ended by SIGKILL.
  TerminateProcess(process_, 137);
  Wait(10000);
}

std::string ControllerProgram() {
  return "Kudovane.exe";
}

#else

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments) {
  std::vector<std::string> copies{program};
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  // argv points into copies, so copies must not grow or change from here until the spawn.
  for (std::string &copy : copies) {
    argv.push_back(&copy[0]);
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  pid_ = pid;
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  if (pid_ < 0) {
    return exitCode_;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs; the state is checked at least once even
  // with a timeout of 0.
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exitCode_;
}

void ChildProcess::Kill() {
  if (pid_ < 0) {
    return;
  }
  kill(pid_, SIGKILL);
  // Reaps the child, which would otherwise stay a zombie.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string ControllerProgram() {
  return "./kudovane-controller";
}

#endif

}  // namespace tool_test
