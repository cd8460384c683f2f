#include "image/memory/Heap.h"

#include <cstdint>
#include <cstring>

#include "host/OBSApi.h"
#include "image/memory/WorkerMemory.h"

namespace {

// A worker block starts with its whole size, which its free needs; the header keeps what
// follows aligned as the C runtime's blocks are.
constexpr size_t kHeader = 16;

void *WorkerBlock(size_t size) {
  if (size > SIZE_MAX - kHeader)
    return nullptr;
  auto *block = static_cast<uint8_t *>(WorkerAllocate(size + kHeader));
  if (!block)
    return nullptr;
  std::memcpy(block, &size, sizeof size);
  return block + kHeader;
}

void FreeWorkerBlock(void *user) {
  if (!user)
    return;
  uint8_t *block = static_cast<uint8_t *>(user) - kHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  WorkerFree(block, size + kHeader);
}

}  // namespace

void *HeapAllocate(Heap heap, size_t size) {
  return heap == Heap::kHost ? Allocate(size) : WorkerBlock(size);
}

void HeapFree(Heap heap, void *block) {
  if (heap == Heap::kHost)
    Free(block);
  else
    FreeWorkerBlock(block);
}

// The host's allocator has no zeroing call; a mapped block is zero already.
void *HeapAllocateZeroed(Heap heap, size_t size) {
  void *block = HeapAllocate(heap, size);
  if (block && (heap == Heap::kHost || size + kHeader < kMappedBlockSize))
    std::memset(block, 0, size);
  return block;
}

void HeapFreeZeroed(Heap heap, void *block) {
  HeapFree(heap, block);
}
