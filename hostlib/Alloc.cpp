// MainAllocator: malloc with a small header that records each block's size, so that
// tests can count live blocks and bytes.
#include <atomic>
#include <cstdlib>

#include "host/Alloc.h"

namespace {
struct alignas(16) BlockHeader {
  size_t size;
};

std::atomic<size_t> liveBlocks{0};
std::atomic<size_t> liveBytes{0};
Alloc mainAllocator;
}  // namespace

HOST_EXPORT Alloc *MainAllocator = &mainAllocator;

void *Alloc::Allocate(size_t size) {
  if (size > SIZE_MAX - sizeof(BlockHeader))
    return nullptr;
  auto *header = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + size));
  if (!header)
    return nullptr;
  header->size = size;
  ++liveBlocks;
  liveBytes += size;
  return header + 1;
}

void Alloc::Free(void *block) {
  if (!block)
    return;
  BlockHeader *header = static_cast<BlockHeader *>(block) - 1;
  --liveBlocks;
  liveBytes -= header->size;
  std::free(header);
}

size_t Alloc::LiveBlocks() const {
  return liveBlocks;
}

size_t Alloc::LiveBytes() const {
  return liveBytes;
}
