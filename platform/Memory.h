// The C runtime heap's memory, as the module's own threads give it back.
#pragma once

#include <cstddef>

namespace platform {

/**
 * Returns the heap's freed memory to the system: pages no block uses stop counting as the
 * process's resident memory. Changes none of the heap's settings, which are the host's.
 * Linux (glibc): malloc_trim. Windows: the C runtime's heap minimised and the process heap
 * compacted. Callable on any thread; it may take milliseconds on a large heap.
 */
void ReturnFreedMemory();

/**
 * Asks that the untouched memory at [memory, memory + size) be given whole large pages as it
 * is first written: a picture's tens of megabytes then take a few page faults, not thousands.
 * Only a hint: Linux with transparent huge pages on request (madvise); nothing on Windows.
 */
void PreferLargePages(void *memory, size_t size);

/**
 * Gives the pages wholly inside [memory, memory + size) back to the system at once; what they
 * held reads as zero afterwards. For a large block about to be freed: a thread's heap may keep
 * a freed block's pages as its own (glibc's malloc_trim leaves a thread arena's top alone).
 * Linux: madvise(MADV_DONTNEED); nothing on Windows, whose heap gives large blocks back itself.
 */
void ReturnPages(void *memory, size_t size);

}  // namespace platform
