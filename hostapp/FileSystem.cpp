#include "hostapp/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace hostapp {

namespace {

namespace fs = std::filesystem;

// Links followed at most, as the system itself gives up on a loop.
const int kMaxLinks = 40;
// Temporary names tried at most before a save gives up.
const int kMaxNameTries = 100;

// Counts this process's temporary files, so that no two get one name.
std::atomic<unsigned> temporaryCount{0};

unsigned ProcessNumber() {
#if defined(_WIN32)
  return static_cast<unsigned>(GetCurrentProcessId());
#else
  return static_cast<unsigned>(getpid());
#endif
}

// "<target>.<process>-<count>.tmp", beside target.
fs::path TemporaryName(const fs::path &target) {
  fs::path name = target;
  name += "." + std::to_string(ProcessNumber()) + "-" + std::to_string(++temporaryCount) + ".tmp";
  return name;
}

}  // namespace

bool IsMissing(const fs::path &path) {
#if defined(_WIN32)
  // std::filesystem takes a named pipe for a missing file; its attributes cannot be read
  // either, but with another error than a missing file's.
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
#else
  // A dangling link is missing: the save makes the file it points to.
  std::error_code code;
  return fs::status(path, code).type() == fs::file_type::not_found;
#endif
}

bool IsNoRegularFile(const fs::path &path) {
  if (IsMissing(path)) {
    return false;
  }
  std::error_code code;
  return !fs::is_regular_file(path, code);
}

fs::path FollowLinks(fs::path path) {
  std::error_code code;
  for (int hop = 0; hop < kMaxLinks && fs::is_symlink(path, code); ++hop) {
    fs::path target = fs::read_symlink(path, code);
    if (code) {
      break;
    }
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

bool IsReadOnly(const fs::path &path) {
#if defined(_WIN32)
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    return false;
  }
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return true;
  }
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS);
#endif
}

namespace {

#if defined(_WIN32)
int OpenNew(const fs::path &path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
}
void CloseNew(int file) {
  _close(file);
}
int RemoveFile(const fs::path &path) {
  return _wremove(path.c_str());
}
#else
int OpenNew(const fs::path &path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}
void CloseNew(int file) {
  close(file);
}
int RemoveFile(const fs::path &path) {
  return unlink(path.c_str());
}
#endif

}  // namespace

std::string CannotCreateBeside(const fs::path &path) {
  const fs::path target = FollowLinks(path);
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const fs::path probe = TemporaryName(target);
    const int file = OpenNew(probe);
    if (file >= 0) {
      CloseNew(file);
      RemoveFile(probe);
      return std::string();
    }
    if (errno != EEXIST) {
      return std::strerror(errno);
    }
  }
  return std::strerror(EEXIST);
}

FileReplacement::FileReplacement(fs::path target) : target_(std::move(target)) {}

FileReplacement::~FileReplacement() {
  CloseFile();
  if (created_) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
}

#if defined(_WIN32)

bool FileReplacement::Create() {
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    temporary_ = TemporaryName(target_);
    HANDLE file = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      file_ = file;
      created_ = true;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  return false;
}

bool FileReplacement::Write(const std::string &bytes) {
  const char *next = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(file_), next, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    next += written;
    left -= written;
  }
  const bool flushed = FlushFileBuffers(static_cast<HANDLE>(file_)) != 0;
  CloseFile();
  return flushed;
}

// Windows refuses to replace a file while another program has it open (another host
// reading the scene, say): the replacement is tried again until it has been refused this
// long.
const DWORD kReplaceTriesMs = 2000;
const DWORD kReplacePauseMs = 10;

bool FileReplacement::Commit() {
  for (DWORD waited = 0;; waited += kReplacePauseMs) {
    if (MoveFileExW(temporary_.c_str(), target_.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      created_ = false;
      return true;
    }
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || waited >= kReplaceTriesMs) {
      return false;
    }
    Sleep(kReplacePauseMs);
  }
}

void FileReplacement::CloseFile() {
  if (file_ != nullptr) {
    CloseHandle(static_cast<HANDLE>(file_));
    file_ = nullptr;
  }
}

#else

bool FileReplacement::Create() {
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    temporary_ = TemporaryName(target_);
    file_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file_ >= 0) {
      break;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  if (file_ < 0) {
    return false;
  }
  created_ = true;
  // A replaced file keeps its permissions, and its owner where the host may give it (as
  // root); a new one gets the usual ones (0666 less umask).
  struct stat status;
  if (stat(target_.c_str(), &status) != 0) {
    return true;
  }
  if (geteuid() == 0 && fchown(file_, status.st_uid, status.st_gid) != 0) {
    return false;
  }
  return fchmod(file_, status.st_mode & 07777) == 0;
}

bool FileReplacement::Write(const std::string &bytes) {
  const char *next = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(file_, next, left);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    next += written;
    left -= static_cast<size_t>(written);
  }
  const bool flushed = fsync(file_) == 0;
  CloseFile();
  return flushed;
}

bool FileReplacement::Commit() {
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return false;
  }
  created_ = false;
  return true;
}

void FileReplacement::CloseFile() {
  if (file_ >= 0) {
    close(file_);
    file_ = -1;
  }
}

#endif

}  // namespace hostapp
