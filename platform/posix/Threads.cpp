#include "platform/Threads.h"

#include <sched.h>

#include <thread>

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

unsigned UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
    return unsigned(CPU_COUNT(&cores));
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace platform
