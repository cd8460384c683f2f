// The Win32 backend: each Platform call is the Windows call of the same meaning.
// windows.h first: the other headers rely on its declarations.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <ctime>

#include "platform/Platform.h"

namespace platform {

namespace {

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

  intptr_t ShellExecute(const char *verb, const char *file, const char *parameters, const char *directory,
                        int show) override {
    return reinterpret_cast<intptr_t>(ShellExecuteA(NULL, verb, file, parameters, directory, show));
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
  uint32_t LastError() override { return GetLastError(); }

  int AnsiToUtf16(const char *text, char16_t *out, int capacity) override {
    return MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t *>(out), capacity);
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

Platform &Native() {
  static Win32Platform *native = new Win32Platform;
  return *native;
}

}  // namespace platform
