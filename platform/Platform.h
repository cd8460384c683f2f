// The operating-system boundary of the controller link: named shared memory, windows
// and messages, program launch, identifiers, the clock, text conversion and file information.
// Calls go through the current Platform, which tests may replace with a fake.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// An open named shared-memory block or other kernel object; nullptr for none.
typedef void *Handle;
// A window found by its title; nullptr for none.
typedef void *Window;

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

// Error codes as the Windows calls report them.
enum : uint32_t {
  kErrorFileNotFound = 2,
  kErrorAccessDenied = 5,
  kErrorInvalidParameter = 87,
  kErrorInsufficientBuffer = 122,
  kErrorAlreadyExists = 183,
  kErrorTimeout = 1460,
};

// ShellExecute's show command for a shown window.
enum : int { kShowWindow = 5 };
// Size in bytes, terminator included, under which each text given to ShellExecute must stay.
enum : size_t { kLaunchTextSize = 1024 };

class Platform {
public:
  virtual ~Platform() = default;

  // CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, size, name): creates
  // the block zero-filled with size bytes, or opens the existing one whatever its size.
  virtual Handle CreateSharedBlock(const wchar_t *name, uint32_t size) = 0;
  // MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, size); nullptr when the block is smaller.
  virtual void *MapView(Handle block, uint32_t size) = 0;
  virtual void UnmapView(void *view) = 0;
  virtual void CloseHandle(Handle handle) = 0;

  // FindWindowW(NULL, title).
  virtual Window FindWindowByTitle(const wchar_t *title) = 0;
  // SendMessageW: waits until the window's owner has handled the message.
  virtual intptr_t SendMessageTo(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
  // timeoutMs, result): true with the owner's answer in *result once handled within
  // timeoutMs. False with LastError kErrorTimeout after timeoutMs, or at once for an owner
  // already known not to answer; false with another error when the window is gone. While
  // it waits, messages sent to the calling thread's own windows are handled, as in
  // SendMessageTo, so an owner may send to them before it answers.
  virtual bool SendMessageWithTimeout(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                      uint32_t timeoutMs, intptr_t *result) = 0;

  // ShellExecuteW(NULL, verb, file, parameters, directory, show), each text given as UTF-8
  // shorter than kLaunchTextSize bytes (else 0, with kErrorInsufficientBuffer): above 32 on
  // success, else an error value with the reason left in LastError.
  virtual intptr_t ShellExecute(const char *verb, const char *file, const char *parameters,
                                const char *directory, int show) = 0;

  // CoCreateGuid; false on failure.
  virtual bool CreateGuid(Guid *guid) = 0;
  // _time64: seconds since 1970.
  virtual int64_t Time64() = 0;
  // GetCurrentProcessId.
  virtual uint32_t ProcessId() = 0;
  // GetLastError of the calling thread.
  virtual uint32_t LastError() = 0;

  // MultiByteToWideChar(CP_UTF8, 0, text, -1, out, capacity): UTF-16 units written
  // including the terminator, or 0 when out is too small (then nothing is promised of out).
  // Invalid sequences become U+FFFD.
  virtual int Utf8ToUtf16(const char *text, char16_t *out, int capacity) = 0;

  // ---- file information ----
  struct FileInfo {
    uint64_t size;
    uint64_t lastWriteTime;  // in the backend's own units; only compared
    bool regularFile;        // false for a directory, a device or anything else
  };
  // GetFileAttributesExW(path, GetFileExInfoStandard): false when the path names nothing
  // that can be read now (missing, no access); a device is there but no regular file.
  virtual bool GetFileInfo(const wchar_t *path, FileInfo *info) = 0;
};

// The platform calls go to: the real backend unless a test installed another.
Platform &Current();
// Installs platform (nullptr restores the real backend); returns the one it replaces.
Platform *SetCurrent(Platform *platform);
// The real backend of this build (Win32 or the POSIX stand-in).
Platform &Native();

// A window with a title that receives messages, for controllers and tests. Handlers run
// on the thread that calls PumpMessages.
class MessageWindow {
public:
  typedef intptr_t (*Handler)(void *context, uint32_t message, uintptr_t wParam, intptr_t lParam);

  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow &) = delete;
  MessageWindow &operator=(const MessageWindow &) = delete;

  // Creates the window; false on failure.
  bool Create(const wchar_t *title, Handler handler, void *context);
  // Handles messages that arrive within timeoutMs; returns the number handled.
  int PumpMessages(int timeoutMs);
  void Destroy();

private:
  struct Impl;
  Impl *impl_;
};

}  // namespace platform
