/*
 * Advises the kernel about heap and block memory, shrinking a given range inward to whole pages;
 * the results of the calls are ignored, so a refusal goes unnoticed.
 */
#include "platform/Memory.h"

// Any C library header defines __GLIBC__ on glibc; without one the test below is always false.
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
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

void ReturnPages(void *memory, size_t size) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // Rounding outward would wipe neighbours' data on the shared edge pages. A block that covers no
  // whole page gives end <= start and is left alone.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(memory) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) & ~(page - 1);
  if (end > start)
    madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}

}  // namespace platform
