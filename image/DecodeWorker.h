// The module's decode worker: a small pool of threads that runs pieces of decoding away
// from the host's thread. Jobs are shared between their poster and the worker, so a poster
// that goes away while its job is queued or running never leaves the worker freed memory.
// The worker calls no host function; a job's memory comes from the C runtime heap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// What one worker thread keeps between jobs (such as an image decoder that needs the
// thread's own setup); made by the first job that needs it, destroyed on that thread.
class WorkerContext {
public:
  struct Slot {
    virtual ~Slot() = default;
  };

  // The thread's object for key (the address of something of the caller's own), made as
  // a T on first use. T derives from Slot.
  template <class T>
  T &Get(const void *key) {
    if (Slot *slot = Find(key))
      return static_cast<T &>(*slot);
    return static_cast<T &>(Put(key, std::make_unique<T>()));
  }

private:
  Slot *Find(const void *key) const;
  Slot &Put(const void *key, std::unique_ptr<Slot> slot);

  std::vector<std::pair<const void *, std::unique_ptr<Slot>>> slots_;
};

// A piece of decoding run on the worker. Run touches only the job's own members: what it
// was given at posting and its results. The poster reads results only once Done().
class DecodeJob {
public:
  // Jobs of one poster (any address of its own; nullptr for none) run one at a time, in
  // the order they were posted.
  explicit DecodeJob(const void *poster = nullptr) : poster_(poster) {}
  virtual ~DecodeJob() = default;
  DecodeJob(const DecodeJob &) = delete;
  DecodeJob &operator=(const DecodeJob &) = delete;

  // Run has finished: its results and log lines may be read.
  bool Done() const { return done_.load(std::memory_order_acquire); }
  // The poster no longer wants the result: a queued job is not run, a running one
  // finishes on its own memory. Also set on queued jobs that the worker's Stop dropped.
  void Cancel() { cancelled_.store(true, std::memory_order_release); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Logs the lines Run collected, in order, through the host's log; then forgets them.
  // Host thread only, once Done().
  void FlushLog();

  const void *Poster() const { return poster_; }

protected:
  // The decoding itself, on a worker thread.
  virtual void Run(WorkerContext &context) = 0;
  // Collect a finished line for FlushLog, as Log or as AppWarning would write it.
  void LogLater(std::wstring line) { lines_.push_back({false, std::move(line)}); }
  void WarnLater(std::wstring line) { lines_.push_back({true, std::move(line)}); }

private:
  friend class DecodeWorker;

  struct Line {
    bool warning;
    std::wstring text;
  };

  const void *poster_;
  std::vector<Line> lines_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> done_{false};
};

// Frees what it holds on the worker, off the host's thread: memory of the C runtime's heap
// whose freeing calls no host function.
class FreeJob : public DecodeJob {
public:
  explicit FreeJob(std::shared_ptr<const void> held) : held_(std::move(held)) {}

protected:
  void Run(WorkerContext &) override { held_.reset(); }

private:
  std::shared_ptr<const void> held_;
};

class DecodeWorker {
public:
  // The pool size the module uses: a thread per spare core, at most four, at least one.
  static unsigned DefaultThreadCount();

  explicit DecodeWorker(unsigned threads = DefaultThreadCount());
  ~DecodeWorker();  // Stop()
  DecodeWorker(const DecodeWorker &) = delete;
  DecodeWorker &operator=(const DecodeWorker &) = delete;

  // Queues job; the threads start on the first post after construction or Stop.
  void Post(std::shared_ptr<DecodeJob> job);
  // Queues job only while the threads run, never starting them (after Stop they stay
  // stopped); false, job not queued, otherwise.
  bool PostIfRunning(std::shared_ptr<DecodeJob> job);
  // Drops queued jobs (cancelling them), waits for running ones and joins the threads.
  void Stop();

  // Between these, jobs posted wait aside and join the queue, in order, at the last
  // EndDeferring (they nest); see DeferredStarts. Only on the thread that posts jobs.
  void BeginDeferring();
  void EndDeferring();

  // For tests: while held no thread starts a job; queued jobs wait for Release.
  void Hold();
  void Release();
  // For tests: waits until nothing is queued or running (not while held with jobs queued;
  // jobs deferred are not queued yet).
  void WaitIdle();
  // For tests: called on the worker thread just before each job runs.
  void SetBeforeRun(std::function<void(DecodeJob &)> hook);

private:
  // A thread waiting for work; woken when a job was queued, the hold ended or Stop began.
  struct Sleeper {
    std::condition_variable wake;
    bool woken = false;
  };

  void StartThreads();  // called with mutex_ held
  void StartOtherThreads();
  void JoinThreads();
  // first: the thread StartThreads made, which makes the others.
  void ThreadMain(bool first);
  // A queued FreeJob, else the first queued job whose poster has none running; cancelled
  // ones on the way are dropped. Called with mutex_ held; nullptr when none can start.
  std::shared_ptr<DecodeJob> TakeJob();
  bool PosterRunning(const void *poster) const;
  // Called with mutex_ held, through lock.
  void Sleep(Sleeper &self, std::unique_lock<std::mutex> &lock);
  void WakeOne();
  void WakeAll();

  const unsigned threadCount_;
  std::mutex mutex_;
  std::vector<Sleeper *> sleepers_;  // the one that went to sleep last is last
  std::condition_variable idle_;     // a job finished or was dropped
  std::deque<std::shared_ptr<DecodeJob>> queue_;
  // Posted while deferring, and the depth of deferrals: used only by the thread that posts.
  std::deque<std::shared_ptr<DecodeJob>> deferred_;
  unsigned deferring_ = 0;
  std::vector<const void *> running_;  // the poster of each running job
  std::vector<std::thread> threads_;
  std::function<void(DecodeJob &)> beforeRun_;
  bool stopping_ = false;
  bool held_ = false;
};

// The one worker of the module.
DecodeWorker &ModuleDecodeWorker();

// While one lives, jobs posted to the worker start only once it goes: the jobs of a Tick
// begin after the Tick, so that the worker neither competes with it for memory nor holds
// up the mappings it makes while the worker gives memory back. Host thread only.
class DeferredStarts {
public:
  explicit DeferredStarts(DecodeWorker &worker = ModuleDecodeWorker()) : worker_(worker) {
    worker_.BeginDeferring();
  }
  ~DeferredStarts() { worker_.EndDeferring(); }
  DeferredStarts(const DeferredStarts &) = delete;
  DeferredStarts &operator=(const DeferredStarts &) = delete;

private:
  DecodeWorker &worker_;
};
