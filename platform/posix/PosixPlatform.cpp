// The POSIX stand-in for the Windows calls: cross-process named blocks, windows and
// launches (in their own files), and identifiers, clock, errors, text and files here.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "platform/posix/Internal.h"

namespace platform {
namespace posix {

namespace {

const char16_t kReplacement = 0xFFFD;

// Whether the process has ended and waits to be reaped: it answers kill(id, 0) but runs no more.
bool IsZombie(uint32_t id) {
  char name[64];
  std::snprintf(name, sizeof name, "/proc/%u/stat", id);
  Fd fd(open(name, O_RDONLY | O_CLOEXEC));
  if (!fd.valid())
    return false;
  char text[512];
  ssize_t got = read(fd.get(), text, sizeof text - 1);
  if (got <= 0)
    return false;
  text[got] = 0;
  // The state follows the command's name, which is in parentheses and may hold any byte.
  const char *close = std::strrchr(text, ')');
  return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

// Fills out with bytes from the kernel's random source.
bool RandomBytes(void *out, size_t size) {
  Fd fd(open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    SetLastErrorFromErrno();
    return false;
  }
  char *bytes = static_cast<char *>(out);
  while (size > 0) {
    ssize_t got = read(fd.get(), bytes, size);
    if (got <= 0) {
      SetLastErrorFromErrno();
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

// Decodes one UTF-8 sequence at text, advancing it; an invalid sequence gives U+FFFD and
// skips only its well-formed start, so that the next byte is read afresh.
uint32_t DecodeUtf8(const unsigned char *&text) {
  unsigned char lead = *text++;
  if (lead < 0x80)
    return lead;
  int extra;
  uint32_t code;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    code = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;  // no overlong forms
    if (lead == 0xED)
      high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    code = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;  // nothing above U+10FFFF
  } else {
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i) {
    unsigned char next = *text;
    if (next < low || next > high)
      return kReplacement;
    code = (code << 6) | (next & 0x3F);
    ++text;
    low = 0x80;
    high = 0xBF;
  }
  return code;
}

// UTF-8 in, UTF-16 out, the terminator included.
int WidenUtf8(const char *text, char16_t *out, int capacity) {
  if (!text || capacity < 0 || (capacity > 0 && !out)) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  int written = 0;
  // Stores one unit, or only counts it when capacity is 0 (the size query).
  auto put = [&](char16_t unit) {
    if (capacity > 0 && written < capacity)
      out[written] = unit;
    ++written;
  };
  while (*p) {
    uint32_t code = DecodeUtf8(p);
    if (code >= 0x10000) {
      code -= 0x10000;
      put(static_cast<char16_t>(0xD800 | (code >> 10)));
      put(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
    } else {
      put(static_cast<char16_t>(code));
    }
  }
  put(0);
  if (capacity > 0 && written > capacity) {
    SetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  return written;
}

class PosixPlatform : public Platform {
public:
  Handle CreateSharedBlock(const wchar_t *name, uint32_t size) override {
    return posix::CreateSharedBlock(name, size);
  }
  void *MapView(Handle block, uint32_t size) override { return posix::MapView(block, size); }
  void UnmapView(void *view) override { posix::UnmapView(view); }
  void CloseHandle(Handle handle) override { posix::CloseBlock(handle); }

  Window FindWindowByTitle(const wchar_t *title) override { return posix::FindWindowByTitle(title); }
  intptr_t SendMessageTo(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    return posix::SendMessageTo(window, message, wParam, lParam);
  }
  bool SendMessageWithTimeout(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                              uint32_t timeoutMs, intptr_t *result) override {
    return posix::SendMessageWithTimeout(window, message, wParam, lParam, timeoutMs, result);
  }

  // The show command has no meaning without a desktop.
  intptr_t ShellExecute(const char *verb, const char *file, const char *parameters, const char *directory,
                        int /*show*/) override {
    return posix::ShellExecute(verb, file, parameters, directory);
  }

  // A random (version 4, RFC 4122 variant) identifier.
  bool CreateGuid(Guid *guid) override {
    if (!guid) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    if (!RandomBytes(guid, sizeof(*guid)))
      return false;
    guid->data3 = static_cast<uint16_t>((guid->data3 & 0x0FFF) | 0x4000);
    guid->data4[0] = static_cast<uint8_t>((guid->data4[0] & 0x3F) | 0x80);
    return true;
  }

  int64_t Time64() override { return static_cast<int64_t>(time(nullptr)); }
  uint32_t ProcessId() override { return static_cast<uint32_t>(getpid()); }

  int64_t TimeMs() override {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  bool ProcessAlive(uint32_t id) override {
    if (id == 0 || id > static_cast<uint32_t>(INT32_MAX))
      return false;
    if (kill(static_cast<pid_t>(id), 0) != 0 && errno != EPERM)
      return false;
    return !IsZombie(id);
  }
  uint32_t LastError() override { return posix::GetLastError(); }

  // As MultiByteToWideChar, a capacity of 0 asks for the size needed.
  int Utf8ToUtf16(const char *text, char16_t *out, int capacity) override {
    return WidenUtf8(text, out, capacity);
  }

  // Backslashes read as slashes, as the host reads its paths here.
  bool GetFileInfo(const wchar_t *path, FileInfo *info) override {
    std::string native = Utf8FromWide(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    struct stat status;
    if (stat(native.c_str(), &status) != 0) {
      SetLastErrorFromErrno();
      return false;
    }
    info->size = static_cast<uint64_t>(status.st_size);
    info->lastWriteTime = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                          static_cast<uint64_t>(status.st_mtim.tv_nsec);
    info->regularFile = S_ISREG(status.st_mode);
    return true;
  }

  bool CanOpenForReading(const wchar_t *path) override {
    std::string native = Utf8FromWide(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    // Non-blocking, so that a FIFO without a writer answers at once.
    Fd file(open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
      SetLastErrorFromErrno();
      return false;
    }
    return true;
  }
};

}  // namespace

}  // namespace posix

// Built in place on first use and never destroyed, so that calls during exit still work; it
// takes no heap block that an unloaded module would leave behind.
Platform &Native() {
  alignas(posix::PosixPlatform) static unsigned char storage[sizeof(posix::PosixPlatform)];
  static posix::PosixPlatform *native = new (storage) posix::PosixPlatform;
  return *native;
}

}  // namespace platform
