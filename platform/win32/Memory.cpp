#include "platform/Memory.h"

#include <windows.h>

namespace platform {

void *MapMemory(size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// A whole reservation goes with a size of zero.
void UnmapMemory(void *memory, size_t) {
  if (memory)
    VirtualFree(memory, 0, MEM_RELEASE);
}

void PreferLargePages(void *, size_t) {}

}  // namespace platform
