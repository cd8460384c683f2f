// Pieces shared by the files of the POSIX stand-in backend: the per-thread last error,
// text conversion, the session's names and folders, and small descriptor holders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform {
namespace posix {

// Windows error codes the stand-in reports besides those of Platform.h.
enum : uint32_t {
  kErrorPathNotFound = 3,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorBadFormat = 11,
  kErrorInvalidName = 123,
  kErrorFilenameTooLong = 206,
  kErrorInvalidAddress = 487,
  kErrorInvalidWindowHandle = 1400,
};

// Sets the calling thread's last error, as Windows' SetLastError.
void SetLastError(uint32_t error);
uint32_t GetLastError();
// The Windows error code closest to an errno value.
uint32_t ErrorFromErrno(int error);
// Sets the last error from errno; for the failure paths of system calls.
void SetLastErrorFromErrno();

// UTF-8 text of a wide (UTF-32 here) string; code points that are not valid become U+FFFD.
std::string Utf8FromWide(const wchar_t *text);
// A file-name-safe form of UTF-8 text, at most maxLength bytes: [A-Za-z0-9_-] kept, every
// other byte as %xx (lower-case hexadecimal); a longer result keeps its start and ends with
// "~" and the 64-bit FNV-1a hash of the text in 16 hexadecimal digits.
std::string SafeName(const std::string &utf8, size_t maxLength);
// KUDOVANE_SESSION, or "default" when it is unset or empty; empty when it is no plain name
// (see platform::IsPlainSessionName).
std::string SessionName();
// Why KUDOVANE_SESSION is refused; empty when it is taken.
std::string SessionProblem();
// The session's private folder for sockets and locks, created 0700 on first use:
// $XDG_RUNTIME_DIR/kudovane/<session>, else /tmp/kudovane-<uid>/<session>. Empty on failure
// (last error set; kErrorInvalidName for a refused session name). The folder goes again
// when the last lock of a session that has no window and no block left ends.
std::string SessionFolder();
// The folder's path for session, made or not; empty for an empty session (last error set).
std::string SessionFolderPath(const std::string &session);

// Whether someone listens at the socket path, without waiting: a full backlog (an owner
// that is not pumping) still counts as a live window, as FindWindowW never waits for it.
bool Listening(const std::string &path);
// Whether shmName ("/kudovane.<session>.<name>") belongs to session.
bool IsBlockOfSession(const std::string &shmName, const std::string &session);

// Splits parameters into arguments as CommandLineToArgvW does: spaces and tabs separate,
// double quotes group, 2n backslashes before a quote give n and the quote groups, 2n+1
// give n and a literal quote, "" inside quotes is a literal quote, other backslashes stay.
std::vector<std::string> SplitCommandLine(const char *parameters);

// Named shared memory (SharedBlocks.cpp), with the Platform calls' meaning.
Handle CreateSharedBlock(const wchar_t *name, uint32_t size);
void *MapView(Handle block, uint32_t size);
void UnmapView(void *view);
void CloseBlock(Handle block);

// Windows as Unix-domain sockets (Windows.cpp), with the Platform calls' meaning.
Window FindWindowByTitle(const wchar_t *title);
intptr_t SendMessageTo(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool SendMessageWithTimeout(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                            uint32_t timeoutMs, intptr_t *result);

// Program launch (Launch.cpp), with the Platform call's meaning.
intptr_t ShellExecute(const char *verb, const char *file, const char *parameters, const char *directory);

// Owns a file descriptor and closes it.
class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

private:
  int fd_;
};

// Holds the session's exclusive lock while alive, so that opening, closing and removing
// named objects never interleave across processes. ok() is false when it could not be taken.
// The lock is the file "lock" in the session folder. Its last holder, finding no window and
// no block of the session left, removes the file and the folder before letting go; a
// process that was waiting for that file then takes the lock of a new one.
class SessionLock {
public:
  // The lock of the session KUDOVANE_SESSION names, or of the session given.
  SessionLock();
  explicit SessionLock(const std::string &session);
  ~SessionLock();
  SessionLock(const SessionLock &) = delete;
  SessionLock &operator=(const SessionLock &) = delete;
  bool ok() const { return fd_.valid(); }

private:
  std::string session_;
  Fd fd_;
};

}  // namespace posix
}  // namespace platform
