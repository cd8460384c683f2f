#include "platform/Threads.h"

#include <windows.h>

namespace platform {

bool MakeThreadBackground() {
  // A thread whose wait ends is boosted above its base priority, enough to preempt the
  // thread that woke it; without the boost it waits for a free processor or its turn.
  return SetThreadPriorityBoost(GetCurrentThread(), TRUE) != 0;
}

// Of the process's processor group; a machine of more groups is not told apart.
unsigned UsableCores() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
    return 1;
  unsigned count = 0;
  for (; process; process &= process - 1)
    ++count;
  return count;
}

}  // namespace platform
