// A test's hand on a decode worker, through jobs of its own: Hold fills every worker thread
// with a job that waits for Release, so that the jobs posted meanwhile stay queued; WaitIdle
// waits until the worker has nothing queued or running. When it goes (the test ended, or
// failed midway) its holding jobs end, and nothing the test held stays behind.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "image/worker/DecodeWorker.h"

class WorkerGate {
public:
  /**
   * A hand on worker (the module's unless given), whose pool has threads threads.
   */
  explicit WorkerGate(DecodeWorker &worker = ModuleDecodeWorker(),
                      unsigned threads = DecodeWorker::DefaultThreadCount());

  /**
   * Releases what it holds.
   */
  ~WorkerGate();

  WorkerGate(const WorkerGate &) = delete;
  WorkerGate &operator=(const WorkerGate &) = delete;

  /**
   * Posts a holding job per thread and returns once every one runs: jobs running before
   * end first; jobs posted from then on stay queued, in their order, still dropped once
   * cancelled and still dropped by the worker's Stop (which also ends the holding jobs).
   * Nothing is held when the worker refuses posts.
   */
  void Hold();

  /**
   * Ends Hold: the holding jobs return, and the queued jobs start as the worker chooses.
   */
  void Release();

  /**
   * While held: the jobs queued behind the holding ones.
   */
  size_t Queued() const;

  /**
   * Returns once the worker has nothing queued or running: every job posted before has
   * ended or was dropped, and the memory they freed went back. Jobs posted inside a
   * DeferredStarts are not queued until it ends. Never while held: it would wait for good.
   */
  void WaitIdle();

private:
  struct Holding;
  class HoldingJob;

  DecodeWorker &worker_;
  const unsigned threads_;
  std::shared_ptr<Holding> holding_;  // nullptr while nothing is held
  // Every holding job posted, kept while the gate lives: a job whose last holder is the
  // worker counts as memory it freed, and the gate's own jobs must not.
  std::vector<std::shared_ptr<DecodeJob>> posted_;
};
