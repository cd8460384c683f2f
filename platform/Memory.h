// Memory of the module's own, mapped from the system and given back to it on its own.
#pragma once

#include <cstddef>

namespace platform {

/**
 * size bytes of fresh memory straight from the system, every one zero, on page boundaries;
 * nullptr when the system has none. Unmapping it gives every page back at once, whatever
 * the process's heap keeps. Linux: mmap, large pages preferred. Windows: VirtualAlloc.
 */
void *MapMemory(size_t size);
// Gives a block of MapMemory (nullptr for none) of that size back to the system.
void UnmapMemory(void *memory, size_t size);

/**
 * Asks that the untouched memory at [memory, memory + size) be given whole large pages as it
 * is first written: a picture's tens of megabytes then take a few page faults, not thousands.
 * Only a hint: Linux with transparent huge pages on request (madvise); nothing on Windows.
 */
void PreferLargePages(void *memory, size_t size);

}  // namespace platform
