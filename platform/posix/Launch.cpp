// ShellExecute for the "open" verb: spawns the program (no shell) through a short-lived
// intermediate process, so the program is never our child and leaves no zombie. The
// intermediate shares our memory until it ends (vfork), as posix_spawn's own child does: a
// copy of the host's pages made for it would cost the host, and every thread that writes
// after it, a page fault for each page touched once more.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/Internal.h"

extern char **environ;

namespace platform {
namespace posix {

namespace {

// ShellExecute's result on success: any value above 32.
const intptr_t kLaunched = 42;
// ShellExecute's result for a verb with nothing to do it (SE_ERR_NOASSOC).
const intptr_t kNoAssociation = 31;

// Owns posix_spawn's file actions.
class FileActions {
public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t *get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
};

// Owns posix_spawn's attributes: the program starts with the signal mask given.
class SpawnAttributes {
public:
  explicit SpawnAttributes(const sigset_t &mask) {
    posix_spawnattr_init(&attributes_);
    posix_spawnattr_setsigmask(&attributes_, &mask);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  const posix_spawnattr_t *get() const { return &attributes_; }

private:
  posix_spawnattr_t attributes_;
};

// Holds every signal of the calling thread while it lives, so that no handler of ours runs
// in the intermediate, on our memory; the mask before is what the program gets.
class SignalsHeld {
public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  const sigset_t &Before() const { return before_; }

private:
  sigset_t before_;
};

std::string WithSlashes(const char *path) {
  std::string result = path;
  for (char &c : result) {
    if (c == '\\')
      c = '/';
  }
  return result;
}

// The program path, relative to the caller's current folder even when the program is to
// start in another one.
std::string ProgramPath(const char *file, const char *directory) {
  std::string path = WithSlashes(file);
  if (!directory || !*directory || path[0] == '/')
    return path;
  char current[4096];
  if (!getcwd(current, sizeof(current)))
    return path;
  return std::string(current) + "/" + path;
}

// Runs in the intermediate: spawns the program, sends back posix_spawn's error, and ends.
[[noreturn]] void SpawnAndExit(int reportFd, const char *path, posix_spawn_file_actions_t *actions,
                               const posix_spawnattr_t *attributes, char *const *argv) {
  pid_t program;
  int error = posix_spawn(&program, path, actions, attributes, argv, environ);
  ssize_t ignored = write(reportFd, &error, sizeof(error));
  (void)ignored;
  _exit(0);
}

// Whether the folder that should hold path exists; Windows tells a missing folder
// (ERROR_PATH_NOT_FOUND) from a missing file.
bool FolderOfExists(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return true;
  struct stat info;
  std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Failure result: the error itself where it is one of ShellExecute's small codes.
intptr_t Failed(uint32_t error) {
  SetLastError(error);
  return error <= 32 ? static_cast<intptr_t>(error) : kNoAssociation;
}

// Whether a text given to ShellExecute stays under the size that the Windows backend widens.
bool FitsLaunch(const char *text) {
  return !text || strlen(text) < kLaunchTextSize;
}

}  // namespace

intptr_t ShellExecute(const char *verb, const char *file, const char *parameters, const char *directory) {
  if (!FitsLaunch(verb) || !FitsLaunch(file) || !FitsLaunch(parameters) || !FitsLaunch(directory)) {
    SetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  // Only the default verb opens a program here; others have no handler.
  if (verb && *verb && strcmp(verb, "open") != 0)
    return Failed(kErrorInvalidParameter);
  if (!file || !*file)
    return Failed(kErrorFileNotFound);

  std::string path = ProgramPath(file, directory);
  std::vector<std::string> arguments = SplitCommandLine(parameters);
  arguments.insert(arguments.begin(), WithSlashes(file));
  std::vector<char *> argv;
  for (std::string &argument : arguments)
    argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  FileActions actions;
  if (directory && *directory)
    posix_spawn_file_actions_addchdir_np(actions.get(), WithSlashes(directory).c_str());

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return Failed(ErrorFromErrno(errno));
  Fd reader(report[0]);
  Fd writer(report[1]);
  pid_t intermediate;
  int forkError;
  {
    const SignalsHeld held;
    const SpawnAttributes attributes(held.Before());
    intermediate = vfork();
    if (intermediate == 0)
      SpawnAndExit(writer.get(), path.c_str(), actions.get(), attributes.get(), argv.data());
    forkError = errno;
  }
  if (intermediate < 0)
    return Failed(ErrorFromErrno(forkError));
  writer.Reset();
  int error = ECHILD;
  ssize_t got;
  do {
    got = read(reader.get(), &error, sizeof(error));
  } while (got < 0 && errno == EINTR);
  while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof(error))
    return Failed(ErrorFromErrno(ECHILD));
  if (error == ENOENT && !FolderOfExists(path))
    return Failed(kErrorPathNotFound);
  if (error != 0)
    return Failed(ErrorFromErrno(error));
  return kLaunched;
}

}  // namespace posix
}  // namespace platform
