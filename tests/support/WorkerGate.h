// A test's hand on a decode worker: holds its jobs back, waits until it is idle, and calls
// the test's own code around each job it runs. Plugged into the worker while it lives, one
// at a time on a worker; when it goes (the test ended, or failed midway) the worker runs as
// it does with no test, and nothing the test held stays behind.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "image/worker/DecodeWorker.h"

class WorkerGate : private JobGate {
  using Slot = std::shared_ptr<const std::function<void(DecodeJob &)>>;

public:
  using Call = std::function<void(DecodeJob &job)>;

  // While it calls, call is made on the worker thread that runs each job. Its end waits for
  // a call in progress, so that call may use what the test declared before it.
  class Calling {
  public:
    Calling(Calling &&other) noexcept;
    ~Calling();
    Calling(const Calling &) = delete;
    Calling &operator=(const Calling &) = delete;
    Calling &operator=(Calling &&) = delete;

  private:
    friend class WorkerGate;
    Calling(WorkerGate &gate, Slot WorkerGate::*slot) : gate_(&gate), slot_(slot) {}

    WorkerGate *gate_;  // nullptr once moved from
    Slot WorkerGate::*slot_;
  };

  /**
   * Plugs into worker (the module's unless given), which must have no other gate. Jobs
   * already queued or running count toward WaitIdle.
   */
  explicit WorkerGate(DecodeWorker &worker = ModuleDecodeWorker());

  /**
   * Unplugs: held jobs start, no call is made any more. Waits for a call in progress.
   */
  ~WorkerGate() override;

  WorkerGate(const WorkerGate &) = delete;
  WorkerGate &operator=(const WorkerGate &) = delete;

  /**
   * From now no job starts: posted jobs stay queued, in their order, still dropped once
   * cancelled and still dropped by the worker's Stop. Jobs running go on.
   */
  void Hold();

  /**
   * Ends Hold: the queued jobs start as the worker chooses.
   */
  void Release();

  /**
   * Returns once the worker has nothing queued or running: every job posted before has
   * ended or was dropped, and the memory they freed went back. Jobs posted inside a
   * DeferredStarts are not queued until it ends. Never while held with jobs queued: it
   * would wait for good.
   */
  void WaitIdle();

  /**
   * call runs just before each job's Run on the worker thread, with no lock of the worker
   * held (it may wait, holding that job running), until the Calling returned goes. One such
   * Calling at a time.
   */
  [[nodiscard]] Calling BeforeEachRun(Call call);

  /**
   * call runs just after each job's Run on the worker thread (the job is Done and its
   * results may be read), until the Calling returned goes. One such Calling at a time.
   */
  [[nodiscard]] Calling AfterEachRun(Call call);

private:
  // The worker's calls.
  void Pending(size_t count) override;
  bool MayStart(const DecodeJob &job) override;
  void BeforeRun(DecodeJob &job) override { Make(before_, job); }
  void AfterRun(DecodeJob &job) override { Make(after_, job); }

  // Makes the call in slot, if set, unlocked; a Stop of it waits for the call to end.
  void Make(const Slot &slot, DecodeJob &job);
  Calling Start(Slot WorkerGate::*slot, Call call);
  void Stop(Slot WorkerGate::*slot);
  void SetHeld(bool held);

  DecodeWorker &worker_;
  std::mutex mutex_;
  std::condition_variable changed_;  // pending_ or calls_ fell to 0
  size_t pending_ = 0;
  bool held_ = false;
  unsigned calls_ = 0;  // calls of before_ or after_ in progress
  Slot before_;
  Slot after_;
};
