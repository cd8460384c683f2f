#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

// Large pages where the system offers them on request: a fresh 4 KiB page's first write costs
// some sixty times the write itself, a 2 MiB page's a few times.
void *MapMemory(size_t size) {
  void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED)
    return nullptr;
  PreferLargePages(memory, size);
  return memory;
}

void UnmapMemory(void *memory, size_t size) {
  if (memory)
    munmap(memory, size);
}

void PreferLargePages(void *memory, size_t size) {
#if defined(MADV_HUGEPAGE)
  const uintptr_t kLargePage = uintptr_t(2) << 20;
  // A block from 3 MiB to 9 MiB is advised from 4 to 8 MiB.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) & ~(kLargePage - 1);
  if (end > start)
    madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)size;
#endif
}

}  // namespace platform
