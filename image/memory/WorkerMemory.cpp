#include "image/memory/WorkerMemory.h"

#include "platform/Memory.h"

void *WorkerAllocate(size_t size) {
  if (size >= kMappedBlockSize)
    return platform::MapMemory(size);
  return ::operator new(size, std::nothrow);
}

void WorkerFree(void *block, size_t size) {
  if (size >= kMappedBlockSize)
    platform::UnmapMemory(block, size);
  else
    ::operator delete(block);
}
