// Reading a whole file on disk on any thread, through a handle that lets others read and
// write it meanwhile.
#include <windows.h>

#include <vector>

#include "platform/Files.h"

namespace platform {

namespace {

// Closes a file handle.
struct FileHandle {
  HANDLE handle;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  }
};

// Reads the whole of the file at path; false for a folder, a device, a pipe or a file that
// cannot be opened. Others may keep reading and writing it meanwhile.
bool ReadDiskFile(const wchar_t *path, uint64_t maxSize, const ByteAllocator &allocate, size_t &read,
                  bool &tooLarge) {
  tooLarge = false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return false;
  FileHandle file{CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  // Checked again once open: a pipe or device is no disk file, whatever its attributes said.
  if (file.handle == INVALID_HANDLE_VALUE || GetFileType(file.handle) != FILE_TYPE_DISK)
    return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.handle, &size) || size.QuadPart < 0)
    return false;
  // One read takes a 32-bit count.
  if (static_cast<uint64_t>(size.QuadPart) > maxSize || static_cast<uint64_t>(size.QuadPart) > 0xFFFFFFFFu) {
    tooLarge = true;
    return false;
  }
  const size_t count = static_cast<size_t>(size.QuadPart);
  uint8_t *bytes = allocate(count);
  DWORD done = 0;
  if (count > 0 && !ReadFile(file.handle, bytes, static_cast<DWORD>(count), &done, nullptr))
    return false;
  read = done;  // the file may have shrunk since its size was taken
  return true;
}

}  // namespace

bool ReadRegularFile(const wchar_t *path, uint64_t maxSize, const ByteAllocator &allocate, size_t *read,
                     bool *tooLarge) {
  *read = 0;
  bool large = false;
  const bool done = path && ReadDiskFile(path, maxSize, allocate, *read, large);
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
