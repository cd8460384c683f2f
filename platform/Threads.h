// The module's own threads beside the host's: callable on any thread, nothing of the host.
#pragma once

namespace platform {

/**
 * Makes the calling thread background work: it keeps its share of the processor, but being
 * woken never takes the processor from the thread that woke it, so that a decode posted in
 * a frame does not hold that frame. Linux: SCHED_BATCH. Windows: no dynamic priority boost
 * (SetThreadPriorityBoost), its base priority unchanged.
 *
 * \return false when the system refused; the thread then runs as before
 */
bool MakeThreadBackground();

/**
 * How many processors the calling process may run on: its affinity, not the machine's
 * count (a host pinned to two cores gets two). Linux: sched_getaffinity of the calling
 * thread. Windows: GetProcessAffinityMask.
 *
 * \return at least 1
 */
unsigned UsableCores();

}  // namespace platform
