// Where a decoder's memory comes from, chosen by the thread that uses and frees it: the
// host's MainAllocator for work on the host's thread, the worker's own for memory the decode
// worker uses or frees (the worker calls no host function).
#pragma once

#include <cstddef>

enum class Heap { kHost, kRuntime };

// size bytes from heap (the worker's: mapped when large); nullptr when memory ran out.
void *HeapAllocate(Heap heap, size_t size);
// Gives a block of HeapAllocate (nullptr for none) back to the heap it came from.
void HeapFree(Heap heap, void *block);
// size bytes, every one zero; nullptr when memory ran out.
void *HeapAllocateZeroed(Heap heap, size_t size);
// Gives a block of HeapAllocateZeroed (nullptr for none) back.
void HeapFreeZeroed(Heap heap, void *block);
