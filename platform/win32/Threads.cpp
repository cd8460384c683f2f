#include "platform/Threads.h"

#include <windows.h>

namespace platform {

bool MakeThreadBackground() {
  // A thread whose wait ends is boosted above its base priority, enough to preempt the
  // thread that woke it; without the boost it waits for a free processor or its turn.
  return SetThreadPriorityBoost(GetCurrentThread(), TRUE) != 0;
}

}  // namespace platform
