// The host's memory allocator. Every block a plugin allocates itself comes from
// MainAllocator and goes back to it.
#pragma once

#include <cstddef>

#include "HostExport.h"

class HOST_EXPORT Alloc {
public:
  // A block of at least size bytes, or nullptr when memory runs out.
  void *Allocate(size_t size);
  // Gives back a block from Allocate; nullptr is ignored.
  void Free(void *block);

  // Blocks and bytes handed out and not yet freed (tests read these to prove nothing leaks).
  size_t LiveBlocks() const;
  size_t LiveBytes() const;
};

extern HOST_EXPORT Alloc *MainAllocator;

// Shorthands for MainAllocator->Allocate / Free.
inline void *Allocate(size_t size) {
  return MainAllocator->Allocate(size);
}
inline void Free(void *block) {
  MainAllocator->Free(block);
}
