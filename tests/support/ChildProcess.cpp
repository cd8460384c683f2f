/*
 * Starts, waits for and ends child processes, with one implementation for Windows and one for
 * POSIX behind the same class. Start records the process and sets running_; Wait is where the end
 * is noticed, the exit code stored and running_ cleared. Kill and the destructor go through Wait,
 * so the process handle or the zombie is released there too. WaitForFile is shared by both
 * platforms and polls for a file while watching the child that may write it.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
// Handed to posix_spawn, so changes made by SetEnvironment reach children started afterwards.
extern char **environ;
#endif

ChildProcess::~ChildProcess() {
  Kill();
}

#ifdef _WIN32

namespace {

// UTF-8 to UTF-16; false when text is not valid UTF-8.
bool Widen(const std::string &text, std::wstring *wide) {
  wide->clear();
  // MultiByteToWideChar reports 0 for an empty input, which would look like a failure below.
  if (text.empty())
    return true;
  // The first call only measures; the second converts into a buffer of that size.
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                 nullptr, 0);
  if (size <= 0)
    return false;
  wide->resize(static_cast<size_t>(size));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                             &(*wide)[0], size) == size;
}

// Quotes argument for CommandLineToArgvW: backslashes double only before a quote.
std::wstring Quote(const std::wstring &argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A quote needs its preceding backslashes doubled and one more for itself: one backslash and a
    // quote become three backslashes and the quote. Before other characters the backslashes stay
    // as they are.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                         const ChildOptions &options) {
  startError_ = 0;
  std::wstring file, argument, folder, outputFile;
  // Text that is not valid UTF-8 fails here with startError_ still 0, as no system call for the
  // start was made.
  if (!Widen(program, &file) || !Widen(options.folder, &folder) || !Widen(options.outputFile, &outputFile))
    return false;
  std::wstring line = Quote(file);
  for (const std::string &text : arguments) {
    if (!Widen(text, &argument))
      return false;
    line += L" " + Quote(argument);
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  HANDLE output = INVALID_HANDLE_VALUE;
  if (!outputFile.empty()) {
    // The handle must be inheritable for the child to write to it.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    output = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
      startError_ = GetLastError();
      return false;
    }
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION info = {};
  // Handles are inherited only when there is an output file. The command line is passed as a
  // writable buffer because CreateProcessW may modify it.
  BOOL started = CreateProcessW(file.c_str(), &line[0], nullptr, nullptr, output != INVALID_HANDLE_VALUE, 0,
                                nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info);
  // Read before CloseHandle, which could replace the thread's last error.
  if (!started)
    startError_ = GetLastError();
  if (output != INVALID_HANDLE_VALUE)
    CloseHandle(output);
  if (!started)
    return false;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  id_ = info.dwProcessId;
  running_ = true;
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  // Once the child has ended, further calls return the stored code; before the first successful
  // Start that is -1.
  if (!running_)
    return exitCode_;
  DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  if (WaitForSingleObject(process_, wait) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  CloseHandle(process_);
  process_ = nullptr;
  running_ = false;
  exitCode_ = static_cast<int>(code);
  return exitCode_;
}

void ChildProcess::RequestStop() {}

void ChildProcess::Kill() {
  if (!running_)
    return;
  // 137 is 128 + 9, the code the POSIX Wait gives for a child ended by SIGKILL, so tests see the
  // same value on both platforms.
  TerminateProcess(process_, 137);
  Wait(-1);
}

std::string ProgramBesideThis(const std::string &name) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return (std::filesystem::path(std::wstring(path, length)).parent_path() / (name + ".exe")).u8string();
}

void SetEnvironment(const std::string &name, const std::string &value) {
  std::wstring wideName, wideValue;
  if (Widen(name, &wideName) && Widen(value, &wideValue))
    SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
}

void RemoveEnvironment(const std::string &name) {
  std::wstring wideName;
  // A null value deletes the variable instead of setting it to an empty string.
  if (Widen(name, &wideName))
    SetEnvironmentVariableW(wideName.c_str(), nullptr);
}

#else

namespace {

// File actions that put the child in options.folder with its output in output (a
// descriptor, or -1 to keep the test's).
class SpawnActions {
public:
  // The child carries out the actions in the order they are added. output is already open in the
  // parent, so the change of folder does not affect where its file lies.
  SpawnActions(const ChildOptions &options, int output) {
    posix_spawn_file_actions_init(&actions_);
    if (!options.folder.empty())
      posix_spawn_file_actions_addchdir_np(&actions_, options.folder.c_str());
    if (output >= 0) {
      posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
      // The copies made on 1 and 2 do not carry the close-on-exec flag that Start sets on output
      // itself, so they survive into the program.
      posix_spawn_file_actions_adddup2(&actions_, output, 1);
      posix_spawn_file_actions_adddup2(&actions_, output, 2);
    }
  }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions &) = delete;
  SpawnActions &operator=(const SpawnActions &) = delete;

  const posix_spawn_file_actions_t *Get() const { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

bool ChildProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                         const ChildOptions &options) {
  startError_ = 0;
  std::vector<std::string> all = arguments;
  all.insert(all.begin(), program);
  std::vector<char *> argv;
  // argv points into the strings of all, which must not be changed or destroyed before posix_spawn
  // returns.
  for (std::string &argument : all)
    argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  int output = -1;
  if (!options.outputFile.empty()) {
    // O_CLOEXEC keeps this descriptor out of the child, which gets only the copies on 1 and 2.
    output = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
      startError_ = static_cast<uint32_t>(errno);
      return false;
    }
  }
  pid_t pid;
  int failed;
  {
    SpawnActions actions(options, output);
    failed = posix_spawn(&pid, program.c_str(), actions.Get(), nullptr, argv.data(), environ);
  }
  if (output >= 0)
    close(output);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (failed != 0) {
    startError_ = static_cast<uint32_t>(failed);
    return false;
  }
  id_ = static_cast<uint32_t>(pid);
  running_ = true;
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (running_) {
    int status;
    // WNOHANG makes this a poll, repeated every 2 ms. It runs before the deadline check, so a
    // timeout of 0 still looks once.
    pid_t done = waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
    if (done == static_cast<pid_t>(id_)) {
      running_ = false;
      // A child ended by a signal has no exit code and gets 128 plus the signal number: SIGTERM,
      // 15, gives 143.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return exitCode_;
}

void ChildProcess::RequestStop() {
  // A child that has ended keeps its id until Wait reaps it, so while running_ is true the id
  // cannot belong to another process. After that it could, hence the check.
  if (running_)
    kill(static_cast<pid_t>(id_), SIGTERM);
}

void ChildProcess::Kill() {
  if (!running_)
    return;
  kill(static_cast<pid_t>(id_), SIGKILL);
  // SIGKILL cannot be caught, so waiting without a limit is acceptable; it also reaps the child.
  Wait(-1);
}

std::string ProgramBesideThis(const std::string &name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).u8string();
}

void SetEnvironment(const std::string &name, const std::string &value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void RemoveEnvironment(const std::string &name) {
  unsetenv(name.c_str());
}

#endif

// An empty file and a time-out both give an empty string, so callers that must tell them apart
// need content in the file. With a timeout of 0 or less the path is not looked at.
std::string WaitForFile(const std::string &path, int timeoutMs, ChildProcess *child) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }
    // Any result other than -1 means the child has ended. A child that was never started yields
    // -1, so polling goes on to the deadline.
    if (child && child->Wait(0) != -1)
      return std::string();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::string();
}
