// The decode worker's large blocks: mapped from the system and unmapped when freed, so that
// a picture's megabytes leave the process with it rather than staying in a thread's heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// Blocks of at least this many bytes (a large page) are mapped; smaller ones come from the C
// runtime's heap. A mapping's fresh pages cost their first writes: in large pages a few times
// the writes, in small ones some sixty times, where the heap's reused pages cost nothing.
constexpr size_t kMappedBlockSize = size_t(2) << 20;

// size bytes, mapped at kMappedBlockSize and above; nullptr when memory ran out.
void *WorkerAllocate(size_t size);
// Gives a block of WorkerAllocate (nullptr for none) of that size back.
void WorkerFree(void *block, size_t size);

// A vector's storage from WorkerAllocate.
template <class T>
struct WorkerAllocator {
  using value_type = T;
  WorkerAllocator() = default;
  template <class U>
  WorkerAllocator(const WorkerAllocator<U> &) {}

  T *allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T))
      throw std::bad_alloc();
    void *block = WorkerAllocate(count * sizeof(T));
    if (!block)
      throw std::bad_alloc();
    return static_cast<T *>(block);
  }
  void deallocate(T *block, size_t count) { WorkerFree(block, count * sizeof(T)); }

  template <class U>
  bool operator==(const WorkerAllocator<U> &) const {
    return true;
  }
  template <class U>
  bool operator!=(const WorkerAllocator<U> &) const {
    return false;
  }
};

// A picture's or a frame's RGBA pixels.
using PixelBuffer = std::vector<uint8_t, WorkerAllocator<uint8_t>>;
