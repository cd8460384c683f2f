#include "platform/posix/Internal.h"

#include "platform/Session.h"

#include <fcntl.h>
#include <sys/file.h>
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
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : utf8)
    hash = (hash ^ byte) * 0x100000001b3ull;
  out.resize(maxLength - kHashLength);
  // Never end the kept start inside a %xx escape.
  size_t escape = out.rfind('%');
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

std::string SessionFolder() {
  const std::string session = SessionName();
  if (session.empty()) {
    SetLastError(kErrorInvalidName);
    return std::string();
  }
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  std::string base =
      runtime && *runtime ? std::string(runtime) + "/kudovane" : "/tmp/kudovane-" + UserNumber();
  if (!MakePrivateFolder(base))
    return std::string();
  std::string folder = base + "/" + session;
  if (!MakePrivateFolder(folder))
    return std::string();
  return folder;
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
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t backslashes = 0;
        while (*p == '\\') {
          ++backslashes;
          ++p;
        }
        if (*p == '"') {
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

SessionLock::SessionLock() {
  std::string folder = SessionFolder();
  if (folder.empty())
    return;
  Fd fd(open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    SetLastErrorFromErrno();
    return;
  }
  while (flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      SetLastErrorFromErrno();
      return;
    }
  }
  fd_.Reset(fd.Release());
}

}  // namespace posix
}  // namespace platform
