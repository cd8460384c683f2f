// Where a decoder's memory comes from, chosen by the thread that uses and frees it: the
// host's MainAllocator for work on the host's thread, the C runtime's heap for memory the
// decode worker uses or frees (the worker calls no host function).
#pragma once

#include <cstddef>

enum class Heap { kHost, kRuntime };

// size bytes from heap; nullptr when memory ran out.
void *HeapAllocate(Heap heap, size_t size);
// The same, every byte zero.
void *HeapAllocateZeroed(Heap heap, size_t size);
// Gives block (nullptr for none) back to the heap it came from.
void HeapFree(Heap heap, void *block);
