// The Win32 backend: each Platform call is the Windows call of the same meaning.
// windows.h first: the other headers rely on its declarations.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <ctime>
#include <new>

// shellapi.h names ShellExecuteW as ShellExecute; the Platform call keeps its own name.
#undef ShellExecute

#include "platform/Platform.h"

namespace platform {

namespace {

// A UTF-8 text widened for a wide Windows call; a null text stays null. A UTF-8 text
// never has more UTF-16 units than bytes, so the buffer holds any text under its size.
class WideText {
public:
  explicit WideText(const char *text) : null_(text == nullptr) {
    if (!null_)
      ok_ = MultiByteToWideChar(CP_UTF8, 0, text, -1, units_, kLaunchTextSize) > 0;
  }
  // False when the text did not fit (LastError says why).
  bool ok() const { return ok_; }
  const wchar_t *get() const { return null_ ? NULL : units_; }

private:
  wchar_t units_[kLaunchTextSize];
  bool null_;
  bool ok_ = true;
};

class Win32Platform : public Platform {
public:
  Handle CreateSharedBlock(const wchar_t *name, uint32_t size) override {
    return CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, size, name);
  }
  void *MapView(Handle block, uint32_t size) override {
    return MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, size);
  }
  void UnmapView(void *view) override { UnmapViewOfFile(view); }
  void CloseHandle(Handle handle) override { ::CloseHandle(handle); }

  Window FindWindowByTitle(const wchar_t *title) override { return FindWindowW(NULL, title); }
  intptr_t SendMessageTo(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    return SendMessageW(static_cast<HWND>(window), message, wParam, lParam);
  }
  // Not blocked meanwhile: messages sent to this thread's windows are handled while it waits.
  bool SendMessageWithTimeout(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                              uint32_t timeoutMs, intptr_t *result) override {
    DWORD_PTR answer = 0;
    LRESULT sent = SendMessageTimeoutW(static_cast<HWND>(window), message, wParam, lParam,
                                       SMTO_NORMAL | SMTO_ABORTIFHUNG, timeoutMs, &answer);
    if (result)
      *result = static_cast<intptr_t>(answer);
    return sent != 0;
  }

  intptr_t ShellExecute(const char *verb, const char *file, const char *parameters, const char *directory,
                        int show) override {
    WideText wideVerb(verb), wideFile(file), wideParameters(parameters), wideDirectory(directory);
    if (!wideVerb.ok() || !wideFile.ok() || !wideParameters.ok() || !wideDirectory.ok())
      return 0;
    return reinterpret_cast<intptr_t>(
        ShellExecuteW(NULL, wideVerb.get(), wideFile.get(), wideParameters.get(), wideDirectory.get(), show));
  }

  bool CreateGuid(Guid *guid) override {
    GUID created;
    if (FAILED(CoCreateGuid(&created)))
      return false;
    guid->data1 = created.Data1;
    guid->data2 = created.Data2;
    guid->data3 = created.Data3;
    for (int i = 0; i < 8; ++i)
      guid->data4[i] = created.Data4[i];
    return true;
  }

  int64_t Time64() override { return _time64(NULL); }
  uint32_t ProcessId() override { return GetCurrentProcessId(); }

  int64_t TimeMs() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // 100 ns ticks since 1601; 1970 is 11644473600 s later.
    return static_cast<int64_t>(ticks / 10000) - 11644473600000LL;
  }

  bool ProcessAlive(uint32_t id) override {
    if (id == 0)
      return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process)
      return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
    DWORD code = 0;
    const BOOL read = GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    return read && code == STILL_ACTIVE;
  }
  uint32_t LastError() override { return GetLastError(); }

  int Utf8ToUtf16(const char *text, char16_t *out, int capacity) override {
    return MultiByteToWideChar(CP_UTF8, 0, text, -1, reinterpret_cast<wchar_t *>(out), capacity);
  }

  bool GetFileInfo(const wchar_t *path, FileInfo *info) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
      return NamesADevice(info);
    info->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info->lastWriteTime = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
    info->regularFile = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    return true;
  }

  bool CanOpenForReading(const wchar_t *path) override {
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
      return false;
    ::CloseHandle(file);
    return true;
  }

  // Devices such as NUL or COM1 have no attributes: the call fails with these errors.
  static bool NamesADevice(FileInfo *info) {
    const DWORD error = GetLastError();
    if (error != ERROR_BAD_DEV_TYPE && error != ERROR_INVALID_PARAMETER)
      return false;
    *info = FileInfo{0, 0, false};
    return true;
  }
};

}  // namespace

// Built in place on first use and never destroyed, so that calls during exit still work; it
// takes no heap block that an unloaded module would leave behind.
Platform &Native() {
  alignas(Win32Platform) static unsigned char storage[sizeof(Win32Platform)];
  static Win32Platform *native = new (storage) Win32Platform;
  return *native;
}

}  // namespace platform
