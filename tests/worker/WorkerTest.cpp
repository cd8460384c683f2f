// The decode worker's life: jobs cancelled or dropped by their poster while queued or
// running, Stop with jobs pending, many jobs at once, a restart, each poster's order, the
// per-thread context and the log lines a job leaves for the host's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/HostLib.h"
#include "image/worker/DecodeWorker.h"
#include "tests/support/Pace.h"
#include "tests/support/WorkerGate.h"

namespace {

// A gate the test opens once; waiters block until then.
class Gate {
public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// What the test keeps of its jobs, beyond the jobs' own lives.
struct Record {
  std::atomic<int> runs{0};
  std::atomic<int> destroyed{0};
};

// Fills a buffer of its own, optionally after waiting at a gate (telling the test it began).
class FillJob : public DecodeJob {
public:
  FillJob(std::shared_ptr<Record> record, const void *poster = nullptr, size_t size = 4096)
      : DecodeJob(poster), record_(std::move(record)), size_(size) {}
  ~FillJob() override { record_->destroyed++; }

  std::shared_ptr<Gate> started;  // opened when Run begins, if set
  std::shared_ptr<Gate> proceed;  // waited for before filling, if set
  std::vector<unsigned> pixels;   // the result

protected:
  void Run() override {
    record_->runs++;
    if (started)
      started->Open();
    if (proceed)
      proceed->Wait();
    pixels.resize(size_);
    std::iota(pixels.begin(), pixels.end(), 0u);
  }

private:
  std::shared_ptr<Record> record_;
  size_t size_;
};

// Runs until another job is cancelled: a job that the worker's Stop must wait for.
class UntilCancelledJob : public DecodeJob {
public:
  UntilCancelledJob(std::shared_ptr<DecodeJob> other, std::shared_ptr<Gate> started)
      : DecodeJob(nullptr), other_(std::move(other)), started_(std::move(started)) {}
  bool sawCancel = false;

protected:
  void Run() override {
    started_->Open();
    while (!other_->Cancelled())
      PauseBetweenRounds();
    sawCancel = true;
  }

private:
  std::shared_ptr<DecodeJob> other_;
  std::shared_ptr<Gate> started_;
};

std::shared_ptr<FillJob> Fill(const std::shared_ptr<Record> &record, const void *poster = nullptr) {
  return std::make_shared<FillJob>(record, poster);
}

class DecodeWorkerTest : public testing::Test {
protected:
  void SetUp() override {
    hostlib::LogToStderr(false);
    hostlib::LogClear();
  }
  void TearDown() override { hostlib::LogToStderr(true); }

  std::shared_ptr<Record> record = std::make_shared<Record>();
};

// A job its poster gives up on while it is queued is never run, whether or not the poster
// still holds it; it is freed once nothing holds it.
struct QueuedCase {
  const char *name;
  bool posterKeepsJob;
  bool stopInsteadOfRelease;
};
// By name: printed as raw bytes, the struct's padding would be read uninitialised.
void PrintTo(const QueuedCase &c, std::ostream *out) {
  *out << c.name;
}

class QueuedJobTest : public DecodeWorkerTest, public testing::WithParamInterface<QueuedCase> {};

TEST_P(QueuedJobTest, ACancelledQueuedJobNeverRuns) {
  const QueuedCase &c = GetParam();
  DecodeWorker worker(2);
  WorkerGate gate(worker, 2);
  gate.Hold();
  std::shared_ptr<FillJob> job = Fill(record);
  worker.Post(job);
  job->Cancel();
  if (!c.posterKeepsJob)
    job.reset();
  if (c.stopInsteadOfRelease) {
    worker.Stop();
  } else {
    gate.Release();
    gate.WaitIdle();
  }
  EXPECT_EQ(0, record->runs);
  if (job) {
    EXPECT_FALSE(job->Done());
  }
  job.reset();
  EXPECT_EQ(1, record->destroyed);
}

INSTANTIATE_TEST_SUITE_P(Cases, QueuedJobTest,
                         testing::Values(QueuedCase{"PosterKeepsIt", true, false},
                                         QueuedCase{"PosterDropsIt", false, false},
                                         QueuedCase{"PosterKeepsItWorkerStops", true, true},
                                         QueuedCase{"PosterDropsItWorkerStops", false, true}),
                         [](const testing::TestParamInfo<QueuedCase> &info) { return info.param.name; });

// A poster that goes away while its job runs: the job finishes on its own memory (ASan
// sees any use after free), is freed by the worker, and nobody reads its result.
TEST_F(DecodeWorkerTest, AJobDroppedWhileRunningFinishesOnItsOwnMemory) {
  DecodeWorker worker(1);
  WorkerGate gate(worker, 1);
  auto started = std::make_shared<Gate>();
  auto proceed = std::make_shared<Gate>();
  std::shared_ptr<FillJob> job = std::make_shared<FillJob>(record, nullptr, 1 << 20);
  job->started = started;
  job->proceed = proceed;
  worker.Post(job);
  started->Wait();
  job->Cancel();
  job.reset();
  EXPECT_EQ(0, record->destroyed);  // the worker still holds it
  proceed->Open();
  gate.WaitIdle();
  EXPECT_EQ(1, record->runs);
  EXPECT_EQ(1, record->destroyed);
}

// Stop drops what is queued (cancelled, never run), waits for the running job and joins;
// the result of the running one is there for a poster that kept it.
TEST_F(DecodeWorkerTest, StopDropsQueuedJobsAndFinishesTheRunningOne) {
  DecodeWorker worker(1);
  std::vector<std::shared_ptr<FillJob>> queued;
  for (int i = 0; i < 3; ++i)
    queued.push_back(Fill(record));
  auto started = std::make_shared<Gate>();
  auto running = std::make_shared<UntilCancelledJob>(queued.front(), started);
  worker.Post(running);
  for (const auto &job : queued)
    worker.Post(job);
  started->Wait();
  worker.Stop();
  EXPECT_TRUE(running->Done());
  EXPECT_TRUE(running->sawCancel);
  EXPECT_EQ(0, record->runs);
  for (const auto &job : queued) {
    EXPECT_TRUE(job->Cancelled());
    EXPECT_FALSE(job->Done());
  }
}

// What a FreeJob holds is freed once: when it runs, on a worker thread; dropped by Stop
// before it runs; or at once, here, when it comes after Stop, which never starts the
// threads again.
enum class FreeWhen { kRunning, kHeldThenStopped, kAfterStop };

struct FreeCase {
  const char *name;
  FreeWhen when;
  bool onWorker;
};
void PrintTo(const FreeCase &c, std::ostream *out) {
  *out << c.name;
}

class FreeJobTest : public DecodeWorkerTest, public testing::WithParamInterface<FreeCase> {};

TEST_P(FreeJobTest, WhatItHoldsIsFreedOnceWhereItRuns) {
  DecodeWorker worker(1);
  WorkerGate gate(worker, 1);
  std::mutex mutex;
  std::vector<std::thread::id> freedOn;
  std::shared_ptr<std::vector<uint8_t>> held(new std::vector<uint8_t>(1 << 20),
                                             [&](std::vector<uint8_t> *bytes) {
                                               std::lock_guard<std::mutex> lock(mutex);
                                               freedOn.push_back(std::this_thread::get_id());
                                               delete bytes;
                                             });
  worker.Post(Fill(record));  // the threads run
  gate.WaitIdle();
  if (GetParam().when == FreeWhen::kHeldThenStopped)
    gate.Hold();
  if (GetParam().when == FreeWhen::kAfterStop)
    worker.Stop();
  const bool queued = worker.PostIfRunning(std::make_shared<FreeJob>(std::move(held)));
  EXPECT_EQ(queued, GetParam().when != FreeWhen::kAfterStop);
  if (GetParam().when == FreeWhen::kRunning)
    gate.WaitIdle();
  else
    worker.Stop();
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(freedOn.size(), 1u);
  EXPECT_EQ(freedOn[0] != std::this_thread::get_id(), GetParam().onWorker);
}

INSTANTIATE_TEST_SUITE_P(Worker, FreeJobTest,
                         testing::Values(FreeCase{"RunOnTheWorker", FreeWhen::kRunning, true},
                                         FreeCase{"DroppedByStop", FreeWhen::kHeldThenStopped, false},
                                         FreeCase{"PostedAfterStop", FreeWhen::kAfterStop, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Many loads at once, and a worker opened again after Stop, as a module loaded again.
struct ManyCase {
  const char *name;
  unsigned threads;
  int jobs;
  int rounds;  // Stop between rounds
};
void PrintTo(const ManyCase &c, std::ostream *out) {
  *out << c.name;
}

class ManyJobsTest : public DecodeWorkerTest, public testing::WithParamInterface<ManyCase> {};

TEST_P(ManyJobsTest, EveryPostedJobCompletes) {
  const ManyCase &c = GetParam();
  DecodeWorker worker(c.threads);
  WorkerGate gate(worker, c.threads);
  for (int round = 0; round < c.rounds; ++round) {
    std::vector<std::shared_ptr<FillJob>> jobs;
    for (int i = 0; i < c.jobs; ++i) {
      jobs.push_back(Fill(record, jobs.size() % 2 ? &jobs : nullptr));
      worker.Post(jobs.back());
    }
    gate.WaitIdle();
    for (const auto &job : jobs) {
      ASSERT_TRUE(job->Done());
      ASSERT_EQ(4096u, job->pixels.size());
      EXPECT_EQ(4095u, job->pixels.back());
    }
    worker.Stop();
    worker.Open();
  }
  EXPECT_EQ(c.jobs * c.rounds, record->runs);
  EXPECT_EQ(c.jobs * c.rounds, record->destroyed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyJobsTest,
                         testing::Values(ManyCase{"TwoHundredOnOneThread", 1, 200, 1},
                                         ManyCase{"TwoHundredOnFourThreads", 4, 200, 1},
                                         ManyCase{"OpenAfterStopStartsAgain", 2, 5, 3}),
                         [](const testing::TestParamInfo<ManyCase> &info) { return info.param.name; });

// Jobs of one poster run one at a time and in posting order, however many threads there
// are; the posters' jobs interleave freely.
class OrderJob : public DecodeJob {
public:
  struct Log {
    std::mutex mutex;
    std::vector<std::vector<int>> order;  // per poster, the sequence numbers as they ran
    std::vector<std::atomic<int>> active;
    explicit Log(size_t posters) : order(posters), active(posters) {}
  };

  OrderJob(Log &log, size_t poster, int sequence)
      : DecodeJob(&log.order[poster]), log_(log), poster_(poster), sequence_(sequence) {}
  bool overlapped = false;

protected:
  void Run() override {
    overlapped = log_.active[poster_]++ != 0;
    {
      std::lock_guard<std::mutex> lock(log_.mutex);
      log_.order[poster_].push_back(sequence_);
    }
    std::this_thread::yield();
    log_.active[poster_]--;
  }

private:
  Log &log_;
  size_t poster_;
  int sequence_;
};

TEST_F(DecodeWorkerTest, JobsOfOnePosterRunInOrderOneAtATime) {
  const size_t posters = 3;
  const int perPoster = 60;
  OrderJob::Log log(posters);
  DecodeWorker worker(4);
  WorkerGate gate(worker, 4);
  gate.Hold();  // everything queued before anything runs: the worst case for order
  std::vector<std::shared_ptr<OrderJob>> jobs;
  for (int i = 0; i < perPoster; ++i)
    for (size_t p = 0; p < posters; ++p) {
      jobs.push_back(std::make_shared<OrderJob>(log, p, i));
      worker.Post(jobs.back());
    }
  gate.Release();
  gate.WaitIdle();
  std::vector<int> expected(perPoster);
  std::iota(expected.begin(), expected.end(), 0);
  for (size_t p = 0; p < posters; ++p)
    EXPECT_EQ(expected, log.order[p]) << "poster " << p;
  for (const auto &job : jobs)
    EXPECT_FALSE(job->overlapped);
}

// Lines a job collects reach the host's log only when the host's thread flushes them, in
// order, as Log or AppWarning, byte for byte (a % in a path stays a %).
class LoggingJob : public DecodeJob {
protected:
  void Run() override {
    LogLater(L"ZorbanuBitmapImage: Warning, couldn't decode frame 2 of C:\\100%s.gif");
    WarnLater(L"ZorbanuBitmapImage::Init: could not open gif file 'x.gif'");
    LogLater(L"third");
  }
};

TEST_F(DecodeWorkerTest, CollectedLinesAreLoggedInOrderWhenFlushed) {
  DecodeWorker worker(1);
  WorkerGate gate(worker, 1);
  auto job = std::make_shared<LoggingJob>();
  worker.Post(job);
  gate.WaitIdle();
  ASSERT_TRUE(job->Done());
  EXPECT_EQ(0, hostlib::LogCount());
  job->FlushLog();
  ASSERT_EQ(3, hostlib::LogCount());
  EXPECT_EQ(std::wstring(L"ZorbanuBitmapImage: Warning, couldn't decode frame 2 of C:\\100%s.gif"),
            hostlib::LogText(0));
  EXPECT_EQ(hostlib::kLogInfo, hostlib::LogLineKind(0));
  EXPECT_EQ(std::wstring(L"ZorbanuBitmapImage::Init: could not open gif file 'x.gif'"), hostlib::LogText(1));
  EXPECT_EQ(hostlib::kLogWarning, hostlib::LogLineKind(1));
  EXPECT_EQ(std::wstring(L"third"), hostlib::LogText(2));
  job->FlushLog();
  EXPECT_EQ(3, hostlib::LogCount());
}

// Pending counts the jobs queued and running until each has ended or was dropped: a test's
// holding jobs, the jobs queued behind them, none once all are done.
TEST_F(DecodeWorkerTest, PendingCountsQueuedAndRunningJobsUntilTheyEnd) {
  DecodeWorker worker(2);
  WorkerGate gate(worker, 2);
  EXPECT_EQ(worker.Pending(), 0u);
  gate.Hold();
  EXPECT_EQ(worker.Pending(), 2u);
  EXPECT_EQ(gate.Queued(), 0u);
  std::shared_ptr<FillJob> kept = Fill(record), cancelled = Fill(record);
  worker.Post(kept);
  worker.Post(cancelled);
  EXPECT_EQ(gate.Queued(), 2u);
  cancelled->Cancel();
  gate.Release();
  gate.WaitIdle();
  EXPECT_EQ(worker.Pending(), 0u);
  EXPECT_TRUE(kept->Done());
  EXPECT_FALSE(cancelled->Done());
  EXPECT_EQ(1, record->runs);
}

// A gate that goes while it holds (its test ended, or failed midway) leaves the worker
// running its jobs; one plugged in later counts the jobs already there.
TEST_F(DecodeWorkerTest, AGateThatGoesWhileHoldingLetsTheQueuedJobsRun) {
  DecodeWorker worker(1);
  std::shared_ptr<FillJob> job = Fill(record);
  {
    WorkerGate held(worker, 1);
    held.Hold();
    worker.Post(job);
    EXPECT_FALSE(job->Done());
  }
  WorkerGate gate(worker, 1);
  gate.WaitIdle();
  EXPECT_TRUE(job->Done());
}

// Jobs posted while a DeferredStarts lives (nested or not) join the queue only when the
// last one goes, whether the threads already ran or the first post starts them.
struct DeferCase {
  const char *name;
  bool threadsRunning;
};

// By name: the bytes of the struct hold padding that nothing wrote.
void PrintTo(const DeferCase &c, std::ostream *out) {
  *out << c.name;
}

class DeferredStartsTest : public DecodeWorkerTest, public testing::WithParamInterface<DeferCase> {};

TEST_P(DeferredStartsTest, JobsPostedWhileDeferringStartWhenTheLastDeferralEnds) {
  DecodeWorker worker(2);
  WorkerGate gate(worker, 2);
  if (GetParam().threadsRunning) {
    worker.Post(Fill(record));
    gate.WaitIdle();
  }
  std::shared_ptr<FillJob> posted = Fill(record), freed = Fill(record);
  {
    const DeferredStarts outer(worker);
    worker.Post(posted);
    EXPECT_EQ(GetParam().threadsRunning, worker.PostIfRunning(freed));
    { const DeferredStarts inner(worker); }
    gate.WaitIdle();  // returns at once: nothing is queued yet
    EXPECT_FALSE(posted->Done());
    EXPECT_FALSE(freed->Done());
  }
  gate.WaitIdle();
  EXPECT_TRUE(posted->Done());
  EXPECT_EQ(GetParam().threadsRunning, freed->Done());
}

INSTANTIATE_TEST_SUITE_P(Cases, DeferredStartsTest,
                         testing::Values(DeferCase{"ThreadsRunning", true}, DeferCase{"FirstPost", false}),
                         [](const testing::TestParamInfo<DeferCase> &info) { return info.param.name; });

// Stop while deferring drops the deferred jobs as it drops queued ones.
TEST_F(DecodeWorkerTest, StopDropsJobsPostedWhileDeferring) {
  DecodeWorker worker(1);
  WorkerGate gate(worker, 1);
  std::shared_ptr<FillJob> job = Fill(record);
  {
    const DeferredStarts deferring(worker);
    worker.Post(job);
    worker.Stop();
  }
  gate.WaitIdle();
  EXPECT_TRUE(job->Cancelled());
  EXPECT_FALSE(job->Done());
  EXPECT_EQ(0, record->runs);
}

// Records the thread it ran on.
class ThreadJob : public DecodeJob {
public:
  std::thread::id ranOn;

protected:
  void Run() override { ranOn = std::this_thread::get_id(); }
};

// A job posted while every thread is idle goes to the one that went idle last: one after
// another, a GIF's frames keep to one thread and its warm processor.
TEST_F(DecodeWorkerTest, EachJobGoesToTheThreadThatWentIdleLast) {
  DecodeWorker worker(4);
  WorkerGate gate(worker, 4);
  // Every thread busy at once, then idle: each has gone to sleep once.
  auto proceed = std::make_shared<Gate>();
  std::vector<std::shared_ptr<FillJob>> busy;
  for (int i = 0; i < 4; ++i) {
    busy.push_back(Fill(record));
    busy.back()->started = std::make_shared<Gate>();
    busy.back()->proceed = proceed;
    worker.Post(busy.back());
  }
  for (const auto &job : busy)
    job->started->Wait();
  proceed->Open();
  gate.WaitIdle();
  std::vector<std::thread::id> ranOn;
  for (int i = 0; i < 12; ++i) {
    auto job = std::make_shared<ThreadJob>();
    worker.Post(job);
    gate.WaitIdle();
    ranOn.push_back(job->ranOn);
  }
  EXPECT_EQ(std::vector<std::thread::id>(ranOn.size(), ranOn.front()), ranOn);
}

}  // namespace
