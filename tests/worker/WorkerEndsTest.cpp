// How the decode worker's jobs end when things go wrong: a job that throws ends as failed
// and the worker goes on; Stop cuts running jobs short and refuses later posts until Open;
// every host thread defers its own posts; freed memory goes back to the system; the pool
// size follows the cores.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/HostLib.h"
#include "image/worker/DecodeWorker.h"
#include "platform/Threads.h"
#include "tests/support/Pace.h"
#include "tests/support/WorkerGate.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {

// Counts what it is told, and lets a test wait until the count reaches a number.
class Counter {
public:
  void Add() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  void WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= count; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A job that records where it ran and whether its failure was told.
class RecordingJob : public DecodeJob {
public:
  explicit RecordingJob(const void *poster = nullptr) : DecodeJob(poster) {}
  std::thread::id ranOn;
  bool toldFailed = false;
  bool finished = false;

protected:
  void Run() override {
    ranOn = std::this_thread::get_id();
    Work();
    finished = true;
  }
  void RunFailed() override { toldFailed = true; }
  virtual void Work() {}
};

// Throws what its case says from Run; its RunFailed may throw too.
enum class Thrown { kBadAlloc, kRuntimeError, kInteger, kLengthError };

class ThrowingJob : public RecordingJob {
public:
  ThrowingJob(Thrown thrown, bool failedThrows) : thrown_(thrown), failedThrows_(failedThrows) {}

protected:
  void Work() override {
    switch (thrown_) {
      case Thrown::kBadAlloc:
        throw std::bad_alloc();
      case Thrown::kRuntimeError:
        throw std::runtime_error("decoder gave up");
      case Thrown::kInteger:
        throw 7;
      case Thrown::kLengthError:
        std::vector<uint8_t>().reserve(size_t(-1));
    }
  }
  void RunFailed() override {
    RecordingJob::RunFailed();
    if (failedThrows_)
      throw std::bad_alloc();
  }

private:
  Thrown thrown_;
  bool failedThrows_;
};

struct ThrowCase {
  const char *name;
  Thrown thrown;
  bool failedThrows;
  bool onWorker;  // else RunHere on this thread
};                // By name: the bytes of the struct hold padding that nothing wrote.
void PrintTo(const ThrowCase &c, std::ostream *out) {
  *out << c.name;
}

class WorkerEndsTest : public testing::Test {
protected:
  void SetUp() override {
    hostlib::LogToStderr(false);
    hostlib::LogClear();
  }
  void TearDown() override { hostlib::LogToStderr(true); }
};

class ThrowingJobTest : public WorkerEndsTest, public testing::WithParamInterface<ThrowCase> {};

// The job is Done and Failed, told so on the thread that ran it; the same thread then
// runs the poster's next job.
TEST_P(ThrowingJobTest, AJobThatThrowsEndsFailedAndTheWorkerGoesOn) {
  const ThrowCase &c = GetParam();
  DecodeWorker worker(1);
  WorkerGate gate(worker, 1);
  const char poster = 0;
  auto throwing = std::make_shared<ThrowingJob>(c.thrown, c.failedThrows);
  auto next = std::make_shared<RecordingJob>(&poster);
  if (c.onWorker) {
    ASSERT_TRUE(worker.Post(throwing));
    ASSERT_TRUE(worker.Post(next));
    gate.WaitIdle();
  } else {
    throwing->RunHere();
    next->RunHere();
  }
  ASSERT_TRUE(throwing->Done());
  EXPECT_TRUE(throwing->Failed());
  EXPECT_TRUE(throwing->toldFailed);
  EXPECT_FALSE(throwing->finished);
  ASSERT_TRUE(next->Done());
  EXPECT_TRUE(next->finished);
  EXPECT_FALSE(next->Failed());
  EXPECT_FALSE(next->toldFailed);
  EXPECT_EQ(throwing->ranOn, next->ranOn);
  EXPECT_EQ(c.onWorker, throwing->ranOn != std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Cases, ThrowingJobTest,
                         testing::Values(ThrowCase{"BadAllocOnTheWorker", Thrown::kBadAlloc, false, true},
                                         ThrowCase{"FailureTellingThrowsToo", Thrown::kBadAlloc, true, true},
                                         ThrowCase{"RuntimeError", Thrown::kRuntimeError, false, true},
                                         ThrowCase{"NotAnException", Thrown::kInteger, false, true},
                                         ThrowCase{"VectorTooLong", Thrown::kLengthError, false, true},
                                         ThrowCase{"BadAllocRunHere", Thrown::kBadAlloc, false, false}),
                         [](const testing::TestParamInfo<ThrowCase> &info) { return info.param.name; });

// Runs until it is cancelled, as a decode checks at every row; tells when it began.
class UntilCancelled : public RecordingJob {
public:
  Counter started;

protected:
  void Work() override {
    started.Add();
    while (!Cancelled())
      PauseBetweenRounds();
  }
};

// Stop returns without waiting for running jobs to end on their own: each is cancelled,
// and the queued one behind them dropped.
TEST_F(WorkerEndsTest, StopCutsRunningJobsShort) {
  DecodeWorker worker(2);
  const char a = 0;
  auto first = std::make_shared<UntilCancelled>();
  auto second = std::make_shared<UntilCancelled>();
  auto behind = std::make_shared<RecordingJob>(&a);
  ASSERT_TRUE(worker.Post(first));
  ASSERT_TRUE(worker.Post(second));
  first->started.WaitFor(1);
  second->started.WaitFor(1);
  ASSERT_TRUE(worker.Post(std::make_shared<UntilCancelled>()));  // queued: no thread free
  ASSERT_TRUE(worker.Post(behind));
  worker.Stop();
  EXPECT_TRUE(first->Done() && first->Cancelled() && first->finished);
  EXPECT_TRUE(second->Done() && second->Cancelled() && second->finished);
  EXPECT_TRUE(behind->Cancelled());
  EXPECT_FALSE(behind->Done());
}

// After Stop nothing starts the threads again (a post made then would need joining where
// it cannot be, inside the module's unload) until Open, as a module loaded again.
enum class PostKind { kPost, kPostIfRunning, kDeferredPost };

struct RefusedCase {
  const char *name;
  PostKind kind;
};  // By name: the bytes of the struct hold padding that nothing wrote.
void PrintTo(const RefusedCase &c, std::ostream *out) {
  *out << c.name;
}

class RefusedPostTest : public WorkerEndsTest, public testing::WithParamInterface<RefusedCase> {
protected:
  bool PostBy(DecodeWorker &worker, PostKind kind, const std::shared_ptr<DecodeJob> &job) {
    switch (kind) {
      case PostKind::kPost:
        return worker.Post(job);
      case PostKind::kPostIfRunning:
        return worker.PostIfRunning(job);
      case PostKind::kDeferredPost: {
        const DeferredStarts deferring(worker);
        return worker.Post(job);
      }
    }
    return false;
  }
};

TEST_P(RefusedPostTest, AfterStopPostsAreRefusedUntilOpen) {
  const PostKind kind = GetParam().kind;
  DecodeWorker worker(2);
  WorkerGate gate(worker, 2);
  ASSERT_TRUE(worker.Post(std::make_shared<RecordingJob>()));  // the threads run
  gate.WaitIdle();
  worker.Stop();
  auto refused = std::make_shared<RecordingJob>();
  EXPECT_FALSE(PostBy(worker, kind, refused));
  gate.WaitIdle();
  EXPECT_FALSE(refused->Done());

  worker.Open();
  ASSERT_TRUE(worker.Post(std::make_shared<RecordingJob>()));  // PostIfRunning starts none
  gate.WaitIdle();
  auto taken = std::make_shared<RecordingJob>();
  EXPECT_TRUE(PostBy(worker, kind, taken));
  gate.WaitIdle();
  EXPECT_TRUE(taken->Done());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedPostTest,
                         testing::Values(RefusedCase{"Post", PostKind::kPost},
                                         RefusedCase{"PostIfRunning", PostKind::kPostIfRunning},
                                         RefusedCase{"PostWhileDeferring", PostKind::kDeferredPost}),
                         [](const testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

// A Stop on one thread while another defers: the deferred job is cancelled, never run.
TEST_F(WorkerEndsTest, StopWhileAnotherThreadDefersCancelsItsJobs) {
  DecodeWorker worker(1);
  WorkerGate gate(worker, 1);
  auto deferred = std::make_shared<RecordingJob>();
  Counter posted, stopped;
  std::thread host([&] {
    const DeferredStarts deferring(worker);
    EXPECT_TRUE(worker.Post(deferred));
    posted.Add();
    stopped.WaitFor(1);
  });
  posted.WaitFor(1);
  worker.Stop();
  stopped.Add();
  host.join();
  gate.WaitIdle();
  EXPECT_TRUE(deferred->Cancelled());
  EXPECT_FALSE(deferred->Done());
}

// A thread's deferral holds back only its own posts: another thread's job runs meanwhile,
// and its deferral ends on its own.
TEST_F(WorkerEndsTest, EachThreadDefersOnlyItsOwnPosts) {
  DecodeWorker worker(2);
  WorkerGate gate(worker, 2);
  auto held = std::make_shared<RecordingJob>();
  auto other = std::make_shared<RecordingJob>();
  auto otherDeferred = std::make_shared<RecordingJob>();
  {
    const DeferredStarts deferring(worker);
    ASSERT_TRUE(worker.Post(held));
    std::thread host([&] {
      ASSERT_TRUE(worker.Post(other));
      gate.WaitIdle();
      const DeferredStarts own(worker);
      ASSERT_TRUE(worker.Post(otherDeferred));
    });
    host.join();
    gate.WaitIdle();
    EXPECT_TRUE(other->Done());
    EXPECT_TRUE(otherDeferred->Done());
    EXPECT_FALSE(held->Done());
  }
  gate.WaitIdle();
  EXPECT_TRUE(held->Done());
}

// Two host threads, each a Tick after another with posts inside and between: no job is lost.
TEST_F(WorkerEndsTest, TwoThreadsDeferringAtOnceLoseNoJob) {
  DecodeWorker worker(2);
  WorkerGate gate(worker, 2);
  const int rounds = 300;
  std::vector<std::shared_ptr<RecordingJob>> jobs[2];
  auto drive = [&](std::vector<std::shared_ptr<RecordingJob>> &own) {
    for (int i = 0; i < rounds; ++i) {
      own.push_back(std::make_shared<RecordingJob>(&own));
      EXPECT_TRUE(worker.Post(own.back()));  // as a settings update posts
      const DeferredStarts tick(worker);
      own.push_back(std::make_shared<RecordingJob>(&own));
      EXPECT_TRUE(worker.Post(own.back()));
      const DeferredStarts nested(worker);
    }
  };
  std::thread first(drive, std::ref(jobs[0]));
  std::thread second(drive, std::ref(jobs[1]));
  first.join();
  second.join();
  gate.WaitIdle();
  for (const auto &own : jobs) {
    ASSERT_EQ(size_t(2 * rounds), own.size());
    for (const auto &job : own)
      ASSERT_TRUE(job->Done());
  }
}

// A thread per core the process may use, at least one, at most six.
TEST(ThreadCountTest, AThreadPerCoreFromOneToSix) {
  const unsigned expected[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 3},  {4, 4}, {5, 5},
                                  {6, 6}, {7, 6}, {8, 6}, {15, 6}, {64, 6}};
  for (const auto &row : expected)
    EXPECT_EQ(row[1], DecodeWorker::ThreadCountFor(row[0])) << row[0] << " cores";
}

// The cores the process may use, not the machine's: pinned to fewer, the pool is smaller.
// Seven cores is where a pool of at most four would show.
constexpr unsigned kPinnedCounts[] = {1, 2, 3, 7};

// A worker made under the narrowed affinity runs a job per thread of its pool at once,
// and the next one waits behind them.
void ExpectPoolRunsAtOnce(unsigned threads) {
  DecodeWorker worker;
  WorkerGate gate(worker, threads);
  gate.Hold();
  ASSERT_TRUE(worker.Post(std::make_shared<RecordingJob>()));
  EXPECT_EQ(1u, gate.Queued());
}

#if defined(_WIN32)
// Keeps the lowest count processors of the process's own; false when it has fewer.
bool PinProcess(unsigned count, DWORD_PTR *before) {
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), before, &system))
    return false;
  DWORD_PTR pinned = 0;
  for (DWORD_PTR bit = 1, left = count; bit && left; bit <<= 1)
    if (*before & bit)
      pinned |= bit, --left;
  unsigned got = 0;
  for (DWORD_PTR rest = pinned; rest; rest &= rest - 1)
    ++got;
  return got == count && SetProcessAffinityMask(GetCurrentProcess(), pinned);
}

TEST(ThreadCountTest, FollowsTheProcessAffinity) {
  for (unsigned count : kPinnedCounts) {
    DWORD_PTR before = 0;
    if (!PinProcess(count, &before))
      continue;
    EXPECT_EQ(count, platform::UsableCores());
    EXPECT_EQ(DecodeWorker::ThreadCountFor(count), DecodeWorker::DefaultThreadCount());
    ExpectPoolRunsAtOnce(DecodeWorker::ThreadCountFor(count));
    SetProcessAffinityMask(GetCurrentProcess(), before);
  }
}
#else
// On a thread of its own, which keeps the lowest count processors it may run on.
TEST(ThreadCountTest, FollowsTheProcessAffinity) {
  for (unsigned count : kPinnedCounts) {
    std::thread pinned([count] {
      cpu_set_t cores;
      ASSERT_EQ(0, sched_getaffinity(0, sizeof cores, &cores));
      if (unsigned(CPU_COUNT(&cores)) < count)
        return;
      cpu_set_t kept;
      CPU_ZERO(&kept);
      for (int cpu = 0, left = int(count); cpu < CPU_SETSIZE && left > 0; ++cpu)
        if (CPU_ISSET(cpu, &cores))
          CPU_SET(cpu, &kept), --left;
      ASSERT_EQ(0, sched_setaffinity(0, sizeof kept, &kept));
      EXPECT_EQ(count, platform::UsableCores());
      EXPECT_EQ(DecodeWorker::ThreadCountFor(count), DecodeWorker::DefaultThreadCount());
      ExpectPoolRunsAtOnce(DecodeWorker::ThreadCountFor(count));
    });
    pinned.join();
  }
}
#endif

}  // namespace
