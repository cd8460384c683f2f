#include "platform/posix/Internal.h"

#include "platform/Session.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace posix {

namespace {

// In the static TLS block, not one made at first use: a dynamic block outlives the module's
// unloading in LeakSanitizer's records, and scanning it then can fault.
thread_local uint32_t lastError __attribute__((tls_model("initial-exec"))) = 0;

// The lead byte holds the top bits and each later byte six more: 0x20AC gives E2 82 AC. Surrogates
// and codes above 0x10FFFF are replaced first, so they come out as EF BF BD.
void AppendUtf8(std::string &out, uint32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Creates folder 0700 unless it exists; either way it must be a real folder of ours.
bool MakePrivateFolder(const std::string &folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetLastErrorFromErrno();
    return false;
  }
  struct stat info;
  // Unlike stat, lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR
  // test too.
  if (lstat(folder.c_str(), &info) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  return true;
}

// The user's number in decimal. Formatted by hand: std::to_string's digit table is a
// process-wide unique symbol, which would keep a module holding this code from unloading.
std::string UserNumber() {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(getuid()));
  return digits;
}

}  // namespace

void SetLastError(uint32_t error) {
  lastError = error;
}

uint32_t GetLastError() {
  return lastError;
}

uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case ENOEXEC:
      return kErrorBadFormat;
    case EEXIST:
      return kErrorAlreadyExists;
    case ENAMETOOLONG:
      return kErrorFilenameTooLong;
    default:
      return kErrorInvalidParameter;
  }
}

void SetLastErrorFromErrno() {
  SetLastError(ErrorFromErrno(errno));
}

std::string Utf8FromWide(const wchar_t *text) {
  std::string out;
  for (; text && *text; ++text)
    AppendUtf8(out, static_cast<uint32_t>(*text));
  return out;
}

std::string SafeName(const std::string &utf8, size_t maxLength) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned bytes keep both digit indexes within 0 to 15 above 0x7F. The percent sign is itself
  // escaped, so different texts stay different until shortened: a.b becomes a%2eb.
  for (unsigned char byte : utf8) {
    bool safe = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
    if (safe) {
      out += static_cast<char>(byte);
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0x0F];
    }
  }
  const size_t kHashLength = 17;  // "~" and 16 digits
  if (out.size() <= maxLength || maxLength < kHashLength)
    return out;
  // Hashing the whole text, not the kept start, tells long names with a common beginning apart.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : utf8)
    hash = (hash ^ byte) * 0x100000001b3ull;
  out.resize(maxLength - kHashLength);
  // Never end the kept start inside a %xx escape.
  size_t escape = out.rfind('%');
  // With maxLength 20 three bytes are kept; if they are a%2, the escape at 1 would need a fourth,
  // so only a stays and the name has 18 bytes.
  if (escape != std::string::npos && escape + 3 > out.size())
    out.resize(escape);
  out += '~';
  for (int shift = 60; shift >= 0; shift -= 4)
    out += digits[(hash >> shift) & 0x0F];
  return out;
}

// KUDOVANE_SESSION as given; empty when it is unset.
std::string GivenSession() {
  const char *session = getenv("KUDOVANE_SESSION");
  return session ? session : "";
}

std::string SessionName() {
  const std::string given = GivenSession();
  if (given.empty())
    return "default";
  return IsPlainSessionName(given) ? given : std::string();
}

std::string SessionProblem() {
  const std::string given = GivenSession();
  if (given.empty() || IsPlainSessionName(given))
    return std::string();
  char longest[16];
  std::snprintf(longest, sizeof longest, "%u", static_cast<unsigned>(kLongestSessionName));
  return "KUDOVANE_SESSION \"" + given + "\" is no session name: a session name is one name of 1 to " +
         longest + " letters, digits, '-', '_' and '.', other than \".\" and \"..\"";
}

// The folder that holds the sessions' folders: the user's own.
std::string BaseFolder() {
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime ? std::string(runtime) + "/kudovane" : "/tmp/kudovane-" + UserNumber();
}

std::string SessionFolderPath(const std::string &session) {
  if (session.empty()) {
    SetLastError(kErrorInvalidName);
    return std::string();
  }
  return BaseFolder() + "/" + session;
}

// Makes the session's folder (and the base folder) unless they exist; its path, or empty.
std::string MakeSessionFolder(const std::string &session) {
  const std::string folder = SessionFolderPath(session);
  if (folder.empty() || !MakePrivateFolder(BaseFolder()) || !MakePrivateFolder(folder))
    return std::string();
  return folder;
}

std::string SessionFolder() {
  return MakeSessionFolder(SessionName());
}

bool IsBlockOfSession(const std::string &shmName, const std::string &session) {
  const std::string prefix = "/kudovane.";
  if (shmName.compare(0, prefix.size(), prefix) != 0)
    return false;
  // The block's own part is made file-name safe, so the last dot ends the session's name.
  const size_t lastDot = shmName.rfind('.');
  return lastDot == prefix.size() + session.size() &&
         shmName.compare(prefix.size(), session.size(), session) == 0;
}

std::vector<std::string> SplitCommandLine(const char *parameters) {
  std::vector<std::string> arguments;
  if (!parameters)
    return arguments;
  const char *p = parameters;
  while (true) {
    while (*p == ' ' || *p == '\t')
      ++p;
    if (!*p)
      return arguments;
    std::string argument;
    bool quoted = false;
    // An argument ends at a blank outside quotes or at the terminator, so an unclosed quote runs
    // to the end of the text and a bare "" yields an empty argument.
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t backslashes = 0;
        while (*p == '\\') {
          ++backslashes;
          ++p;
        }
        if (*p == '"') {
          // Two backslashes before a quote append one and leave the quote to group; three append
          // one and then the quote as text.
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 0)
            continue;  // the quote groups, handled on the next turn
          argument += '"';
          ++p;
        } else {
          argument.append(backslashes, '\\');
        }
      } else if (*p == '"') {
        if (quoted && p[1] == '"') {
          argument += '"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        argument += *p++;
      }
    }
    arguments.push_back(argument);
  }
}

void Fd::Reset(int fd) {
  if (fd_ >= 0)
    close(fd_);
  fd_ = fd;
}

namespace {

// Whether the session folder open as folderFd holds nothing but the lock; sockets nobody
// listens on, left by processes that ended without destroying their windows, are removed.
bool HoldsOnlyTheLock(int folderFd, const std::string &folder) {
  Fd listing(dup(folderFd));
  DIR *entries = listing.valid() ? fdopendir(listing.get()) : nullptr;
  if (!entries)
    return false;
  listing.Release();
  bool onlyTheLock = true;
  while (dirent *entry = readdir(entries)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "lock")
      continue;
    struct stat info;
    const bool deadSocket = fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISSOCK(info.st_mode) && !Listening(folder + "/" + name);
    if (!deadSocket || unlinkat(folderFd, name.c_str(), 0) != 0) {
      onlyTheLock = false;
      break;
    }
  }
  closedir(entries);
  return onlyTheLock;
}

// Whether a block of the session is held by anyone; blocks no handle holds any more, left by
// processes that ended without closing them, are removed.
bool HasLiveBlock(const std::string &session) {
  DIR *entries = opendir("/dev/shm");
  if (!entries)
    return true;  // cannot tell: the folder stays
  bool live = false;
  while (dirent *entry = readdir(entries)) {
    const std::string shmName = std::string("/") + entry->d_name;
    if (!IsBlockOfSession(shmName, session))
      continue;
    Fd fd(shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0600));
    if (!fd.valid())
      continue;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      live = true;
      break;
    }
    shm_unlink(shmName.c_str());
  }
  closedir(entries);
  return live;
}

// Removes the session's folder and its lock file when no window and no block of the session
// is left. Called holding the lock; never follows a link, and a folder that holds anything
// else is kept.
void RemoveUnusedFolder(const std::string &session) {
  const std::string base = BaseFolder();
  Fd baseFd(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!baseFd.valid())
    return;
  Fd folderFd(openat(baseFd.get(), session.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folderFd.valid())
    return;
  if (!HoldsOnlyTheLock(folderFd.get(), base + "/" + session) || HasLiveBlock(session))
    return;
  if (unlinkat(folderFd.get(), "lock", 0) != 0)
    return;
  unlinkat(baseFd.get(), session.c_str(), AT_REMOVEDIR);
}

// Whether fd is still the file at path: not removed, with its folder, while it was waited for.
bool IsFileAt(int fd, const std::string &path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
         held.st_dev == named.st_dev;
}

}  // namespace

SessionLock::SessionLock() : SessionLock(SessionName()) {}

SessionLock::SessionLock(const std::string &session) : session_(session) {
  // Each turn that finds the lock gone with its folder makes them again; a bounded number, so
  // that a folder removed over and over cannot keep the caller here.
  const int kTurns = 1000;
  for (int turn = 0; turn < kTurns; ++turn) {
    const std::string folder = MakeSessionFolder(session);
    if (folder.empty())
      return;
    const std::string path = folder + "/lock";
    Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
      if (errno == ENOENT)
        continue;  // the folder went between its making and the opening
      SetLastErrorFromErrno();
      return;
    }
    while (flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        SetLastErrorFromErrno();
        return;
      }
    }
    if (IsFileAt(fd.get(), path)) {
      fd_.Reset(fd.Release());
      return;
    }
  }
  SetLastError(kErrorAccessDenied);
}

SessionLock::~SessionLock() {
  if (fd_.valid())
    RemoveUnusedFolder(session_);
}

}  // namespace posix
}  // namespace platform
