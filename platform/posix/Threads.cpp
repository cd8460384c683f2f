#include "platform/Threads.h"

#include <sched.h>

namespace platform {

bool MakeThreadBackground() {
#ifdef SCHED_BATCH
  // Batch threads are never preempted for on wake-up, only at the scheduler's tick.
  sched_param parameters{};
  return sched_setscheduler(0, SCHED_BATCH, &parameters) == 0;
#else
  return false;
#endif
}

}  // namespace platform
