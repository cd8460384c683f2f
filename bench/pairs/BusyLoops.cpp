/*
 * Starts one spinning thread per CPU in the process's affinity mask; the loops share one stop
 * flag, which the destructor raises before joining them.
 */
#include "bench/pairs/BusyLoops.h"

#include <pthread.h>
#include <sched.h>

namespace bench {

BusyLoops::BusyLoops() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  // Without a readable mask no thread starts and Count() is 0.
  if (sched_getaffinity(0, sizeof usable, &usable) != 0)
    return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &usable))
      continue;
    threads_.emplace_back([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
      }
    });
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(threads_.back().native_handle(), sizeof one, &one);
  }
}

BusyLoops::~BusyLoops() {
  stop_.store(true);
  for (std::thread &thread : threads_)
    thread.join();
}

}  // namespace bench
