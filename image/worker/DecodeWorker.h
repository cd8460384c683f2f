// The module's decode worker: a small pool of threads that runs pieces of decoding away
// from the host's thread. Jobs are shared between their poster and the worker, so a poster
// that goes away while its job is queued or running never leaves the worker freed memory.
// The worker calls no host function; a job's memory comes from the C runtime heap. Nothing
// a job lets out reaches the host: the job ends as failed. Any host thread may post.
#pragma once

#include <atomic>
#include <chrono>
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

// A piece of decoding run on the worker. Run touches only the job's own members: what it
// was given at posting and its results. The poster reads results only once Done().
class DecodeJob {
public:
  using Clock = std::chrono::steady_clock;
  // Before every time a frame can be due: a picture's load goes before any GIF's frame.
  static constexpr Clock::time_point kAtOnce = Clock::time_point::min();

  // Jobs of one poster (any address of its own; nullptr for none) run one at a time, in
  // the order they were posted. The poster with the job due first starts its next job first.
  explicit DecodeJob(const void *poster = nullptr, Clock::time_point due = kAtOnce)
      : poster_(poster), due_(due) {}
  virtual ~DecodeJob() = default;
  DecodeJob(const DecodeJob &) = delete;
  DecodeJob &operator=(const DecodeJob &) = delete;

  // Run has finished: its results and log lines may be read.
  bool Done() const { return done_.load(std::memory_order_acquire); }
  // The poster no longer wants the result: a queued job is not run, a running one stops
  // at its next check of Cancelled. The worker's Stop cancels every job it drops or cuts short.
  void Cancel() { cancelled_.store(true, std::memory_order_release); }
  // The stop check of a running decode: true once its poster or the worker's Stop gave it up.
  bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // Of a Done job: Run let an exception out (memory ran out), and RunFailed left its results.
  bool Failed() const { return failed_.load(std::memory_order_acquire); }

  // Runs the job on the calling thread, as a worker thread runs it: for a poster whose post
  // the worker refused. Done() afterwards.
  void RunHere();

  // Logs the lines Run collected, in order, through the host's log; then forgets them.
  // Host thread only, once Done().
  void FlushLog();

  const void *Poster() const { return poster_; }
  Clock::time_point Due() const { return due_; }

protected:
  // The decoding itself, on a worker thread.
  virtual void Run() = 0;
  // After Run let an exception out: leaves results that tell the poster the job failed. An
  // exception from here is dropped.
  virtual void RunFailed() {}
  // Whether running the job only gives memory back.
  virtual bool FreesMemory() const { return false; }
  // Collect a finished line for FlushLog, as Log or as AppWarning would write it.
  void LogLater(std::wstring line) { lines_.push_back({false, std::move(line)}); }
  void WarnLater(std::wstring line) { lines_.push_back({true, std::move(line)}); }

private:
  friend class DecodeWorker;

  struct Line {
    bool warning;
    std::wstring text;
  };

  // Run, with an exception it lets out turned into a failure; then Done.
  void Execute();

  const void *poster_;
  const Clock::time_point due_;
  std::vector<Line> lines_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> done_{false};
};

// Frees what it holds on the worker, off the host's thread: memory of the C runtime's heap
// whose freeing calls no host function.
class FreeJob : public DecodeJob {
public:
  explicit FreeJob(std::shared_ptr<const void> held) : held_(std::move(held)) {}

protected:
  void Run() override { held_.reset(); }
  bool FreesMemory() const override { return true; }

private:
  std::shared_ptr<const void> held_;
};

class DecodeWorker {
public:
  // The pool size for the cores the process may use: a thread per core, at least one and
  // at most kMostThreads.
  static constexpr unsigned kMostThreads = 6;
  static unsigned DefaultThreadCount();
  static unsigned ThreadCountFor(unsigned cores);

  explicit DecodeWorker(unsigned threads = DefaultThreadCount());
  ~DecodeWorker();  // Stop()
  DecodeWorker(const DecodeWorker &) = delete;
  DecodeWorker &operator=(const DecodeWorker &) = delete;

  // Queues job; the threads start on the first post. False, job not queued, after Stop
  // (until Open) or when no thread or memory could be had: the caller then does the work.
  bool Post(std::shared_ptr<DecodeJob> job);
  // Queues job only while the threads run, never starting them; false, job not queued,
  // otherwise.
  bool PostIfRunning(std::shared_ptr<DecodeJob> job);
  // Drops queued and deferred jobs and cancels running ones (all Cancelled), waits for the
  // running ones to return and joins the threads. Posts are refused from then on.
  void Stop();
  // Takes posts again after Stop, as a module loaded again.
  void Open();

  // Between these, jobs the calling thread posts wait aside and join the queue, in order,
  // at its last EndDeferring (they nest); see DeferredStarts. Each thread defers its own.
  void BeginDeferring();
  void EndDeferring();

  // The jobs queued or running; 0 once every job ended and the memory they freed went
  // back. Jobs a thread defers count once its deferral ends.
  size_t Pending() const;

private:
  // A thread waiting for work; woken when a job was queued or Stop began.
  struct Sleeper {
    std::condition_variable wake;
    bool woken = false;
  };
  // One thread's deferral: its depth and the jobs it posted meanwhile.
  struct Deferral {
    std::thread::id thread;
    unsigned depth = 0;
    std::vector<std::shared_ptr<DecodeJob>> jobs;  // takes no memory while empty
  };
  // A job a thread runs: the job is nullptr once it returned (its memory may be gone).
  struct Running {
    const Sleeper *thread;
    DecodeJob *job;
    const void *poster;
  };

  // Queues count jobs, starting the threads when start and none run; false, nothing
  // queued, when no thread or memory could be had. Called with mutex_ held.
  bool Queue(const std::shared_ptr<DecodeJob> *jobs, size_t count, bool start);
  // Keeps job aside when the calling thread defers; called with mutex_ held.
  bool DeferIfDeferring(std::shared_ptr<DecodeJob> &job);
  // The calling thread's deferral, or nullptr; called with deferMutex_ held.
  Deferral *OwnDeferral();
  // Cancels and forgets every thread's deferred jobs; called with mutex_ held.
  void DropDeferred();
  bool StartThreads();  // called with mutex_ held
  void StartOtherThreads();
  void JoinThreads();
  // first: the thread StartThreads made, which makes the others.
  void ThreadMain(bool first);
  // Runs job unlocked, then gives its memory back; called with mutex_ held, through lock.
  void RunJob(const Sleeper &self, std::shared_ptr<DecodeJob> job, std::unique_lock<std::mutex> &lock);
  Running &RunningOn(const Sleeper &self);
  // A queued job that frees memory, else the first queued job of the poster whose queued job
  // is due first, of the posters with none running, to run on self; cancelled ones are
  // dropped. Called with mutex_ held; nullptr when none can start.
  std::shared_ptr<DecodeJob> TakeJob(const Sleeper &self);
  // The first queued job of queue_[index]'s poster; called with mutex_ held.
  size_t FirstOfPoster(size_t index) const;
  // Moves queue_[index] from the queue to running_ on self.
  std::shared_ptr<DecodeJob> Start(const Sleeper &self, size_t index);
  void DropCancelled();
  bool PosterRunning(const void *poster) const;
  // Called with mutex_ held, through lock.
  void Sleep(Sleeper &self, std::unique_lock<std::mutex> &lock);
  void WakeOne();
  void WakeAll();

  const unsigned threadCount_;
  mutable std::mutex mutex_;
  std::vector<Sleeper *> sleepers_;  // the one that went to sleep last is last
  std::deque<std::shared_ptr<DecodeJob>> queue_;
  std::vector<Running> running_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
  bool closed_ = false;  // Stop refused posts until Open
  // Taken alone by a Tick's deferral, which posts nothing, or inside mutex_.
  std::mutex deferMutex_;
  std::vector<Deferral> deferrals_;  // the threads deferring now
};

// The one worker of the module.
DecodeWorker &ModuleDecodeWorker();

// While one lives, jobs the thread that made it posts start only once it goes: the jobs of
// a Tick begin after the Tick, so that the worker neither competes with it for memory nor
// holds up the mappings it makes while the worker gives memory back. Each host thread's
// deferral is its own.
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
