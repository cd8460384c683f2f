// What the system tells of itself: new identifiers, the clock, the process's id and whether
// another process still runs, and the conversion of UTF-8 text to UTF-16.
#pragma once

#include <cstdint>

namespace platform {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

class System {
public:
  virtual ~System() = default;

  // CoCreateGuid; false on failure.
  virtual bool CreateGuid(Guid *guid) = 0;
  // _time64: seconds since 1970.
  virtual int64_t Time64() = 0;
  // GetCurrentProcessId.
  virtual uint32_t ProcessId() = 0;
  // GetSystemTimeAsFileTime in milliseconds since 1970 (UTC).
  virtual int64_t TimeMs() = 0;
  // Whether the process of that id still runs (OpenProcess and GetExitCodeProcess); false
  // for 0. Natively kill(id, 0), with a process that has ended but is not yet reaped as gone.
  virtual bool ProcessAlive(uint32_t id) = 0;

  // MultiByteToWideChar(CP_UTF8, 0, text, -1, out, capacity): UTF-16 units written
  // including the terminator, or 0 when out is too small (then nothing is promised of out).
  // Invalid sequences become U+FFFD.
  virtual int Utf8ToUtf16(const char *text, char16_t *out, int capacity) = 0;
};

}  // namespace platform
