// Named shared memory: blocks of bytes that processes open by name and map into their
// address space.
#pragma once

#include <cstdint>

namespace platform {

// An open named shared-memory block or other kernel object; nullptr for none.
typedef void *Handle;

class SharedMemory {
public:
  virtual ~SharedMemory() = default;

  // CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, size, name): creates
  // the block zero-filled with size bytes, or opens the existing one whatever its size.
  virtual Handle CreateSharedBlock(const wchar_t *name, uint32_t size) = 0;
  // MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, size); nullptr when the block is smaller.
  virtual void *MapView(Handle block, uint32_t size) = 0;
  // UnmapViewOfFile: the view is gone, the block stays while a handle holds it.
  virtual void UnmapView(void *view) = 0;
  // CloseHandle: the block goes once its last handle and view are gone.
  virtual void CloseHandle(Handle handle) = 0;
};

}  // namespace platform
