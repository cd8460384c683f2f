#include "image/memory/Heap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "host/OBSApi.h"

void *HeapAllocate(Heap heap, size_t size) {
  return heap == Heap::kHost ? Allocate(size) : ::operator new(size, std::nothrow);
}

void HeapFree(Heap heap, void *block) {
  if (heap == Heap::kHost)
    Free(block);
  else
    ::operator delete(block);
}

// The host's allocator has no zeroing call.
void *HeapAllocateZeroed(Heap heap, size_t size) {
  if (heap == Heap::kRuntime)
    return std::calloc(size, 1);
  void *block = Allocate(size);
  if (block)
    std::memset(block, 0, size);
  return block;
}

void HeapFreeZeroed(Heap heap, void *block) {
  if (heap == Heap::kHost)
    Free(block);
  else
    std::free(block);
}
