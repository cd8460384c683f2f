// Reading a whole regular file on any thread, through a descriptor opened non-blocking once
// the path is known to name a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/posix/Internal.h"

namespace platform {

namespace {

// Reads the whole of the regular file at path; false for anything else (a FIFO, a device,
// a folder), which is never opened in a way that could wait.
bool ReadNativeRegularFile(const std::string &path, uint64_t maxSize, const ByteAllocator &allocate,
                           size_t &done, bool &tooLarge) {
  tooLarge = false;
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  // Non-blocking, and checked again once open: the path may have changed in between.
  posix::Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
    return false;
  if (static_cast<uint64_t>(status.st_size) > maxSize) {
    tooLarge = true;
    return false;
  }
  const size_t size = static_cast<size_t>(status.st_size);
  uint8_t *bytes = allocate(size);
  done = 0;
  while (done < size) {
    const ssize_t count = read(fd.get(), bytes + done, size - done);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0) {
      done = 0;
      return false;
    }
    if (count == 0)
      break;  // the file shrank while it was read
    done += static_cast<size_t>(count);
  }
  return true;
}

}  // namespace

// Backslashes read as slashes, as the host reads its paths here.
bool ReadRegularFile(const wchar_t *path, uint64_t maxSize, const ByteAllocator &allocate, size_t *read,
                     bool *tooLarge) {
  *read = 0;
  bool large = false;
  std::string native = path ? posix::Utf8FromWide(path) : std::string();
  std::replace(native.begin(), native.end(), '\\', '/');
  const bool done = path && ReadNativeRegularFile(native, maxSize, allocate, *read, large);
  if (tooLarge)
    *tooLarge = large;
  return done;
}

bool ReadRegularFile(const wchar_t *path, uint64_t maxSize, std::vector<uint8_t> *bytes, bool *tooLarge) {
  bytes->clear();
  size_t read = 0;
  const auto allocate = [bytes](size_t size) {
    bytes->resize(size);
    return bytes->data();
  };
  const bool done = ReadRegularFile(path, maxSize, allocate, &read, tooLarge);
  bytes->resize(done ? read : 0);
  return done;
}

}  // namespace platform
