/*
 * Gives free heap memory back to Windows on request; the two page calls do nothing.
 */
#include "platform/Memory.h"

#include <malloc.h>
#include <windows.h>

namespace platform {

void ReturnFreedMemory() {
  _heapmin();
  HeapCompact(GetProcessHeap(), 0);
}

void PreferLargePages(void *, size_t) {}

void ReturnPages(void *, size_t) {}

}  // namespace platform
