// Which queued job a worker thread starts first: memory given to the worker to free goes
// ahead of the decodes queued before it, so that a shown picture's pixels are not held until
// every other source's decode has started; then the job due first, a load before any frame,
// each poster's jobs in the order posted.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "hostlib/HostLib.h"
#include "image/worker/DecodeWorker.h"
#include "tests/support/WorkerGate.h"

namespace {

// The order in which the worker began jobs, and a gate the running decode waits at.
class Order {
public:
  void Began(const std::string &name, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    names_.push_back(name);
    changed_.notify_all();
    if (wait)
      changed_.wait(lock, [this] { return open_; });
  }
  void WaitBegun(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return names_.size() >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> Names() {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  bool open_ = false;
};

// A decode of nothing that records its name as it begins; the one named "running" waits
// at the record's gate.
class NamedJob : public DecodeJob {
public:
  NamedJob(Order &order, std::string name, const void *poster = nullptr, Clock::time_point due = kAtOnce)
      : DecodeJob(poster, due), name(std::move(name)), order_(order) {}
  const std::string name;

protected:
  void Run() override { order_.Began(name, name == "running"); }

private:
  Order &order_;
};

// Memory given to the worker to free, recorded as "free" as it begins.
class RecordedFree : public FreeJob {
public:
  RecordedFree(Order &order, std::shared_ptr<const void> held) : FreeJob(std::move(held)), order_(order) {}

protected:
  void Run() override {
    order_.Began("free", false);
    FreeJob::Run();
  }

private:
  Order &order_;
};

struct FreeCase {
  const char *name;
  bool decodeRunning;  // a decode holds the one thread while the others are queued
  int queuedDecodes;
};
void PrintTo(const FreeCase &c, std::ostream *out) {
  *out << c.name;
}

class FreeFirstTest : public testing::TestWithParam<FreeCase> {
protected:
  void SetUp() override {
    hostlib::LogToStderr(false);
    hostlib::LogClear();
  }
  void TearDown() override { hostlib::LogToStderr(true); }
};

TEST_P(FreeFirstTest, QueuedFreeRunsBeforeEarlierQueuedDecodes) {
  const FreeCase &c = GetParam();
  DecodeWorker worker(1);
  WorkerGate gate(worker, 1);
  Order order;
  std::vector<std::string> expected;
  if (c.decodeRunning) {
    worker.Post(std::make_shared<NamedJob>(order, "running"));
    order.WaitBegun(1);
    expected.push_back("running");
  } else {
    worker.Post(std::make_shared<NamedJob>(order, "first"));  // starts the thread
    gate.WaitIdle();
    expected.push_back("first");
    gate.Hold();
  }
  for (int i = 0; i < c.queuedDecodes; ++i)
    worker.Post(std::make_shared<NamedJob>(order, "queued" + std::to_string(i)));
  auto held = std::make_shared<std::vector<uint8_t>>(1 << 20);
  const std::weak_ptr<std::vector<uint8_t>> freed = held;
  EXPECT_TRUE(worker.PostIfRunning(std::make_shared<RecordedFree>(order, std::move(held))));
  expected.push_back("free");
  for (int i = 0; i < c.queuedDecodes; ++i)
    expected.push_back("queued" + std::to_string(i));

  order.Open();
  gate.Release();
  gate.WaitIdle();
  EXPECT_EQ(order.Names(), expected);
  EXPECT_TRUE(freed.expired());
}

INSTANTIATE_TEST_SUITE_P(Cases, FreeFirstTest,
                         testing::Values(FreeCase{"BehindOneQueuedDecode", false, 1},
                                         FreeCase{"BehindThreeQueuedDecodes", false, 3},
                                         FreeCase{"WhileADecodeRunsWithTwoQueued", true, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// One thread, everything queued while held: two GIFs' frames (a and b, named by the
// milliseconds from now they are due) and a load. The load goes first, then the frames by
// due time; a late frame, posted last and due first, brings its GIF's frames before it
// forward, in order.
struct DueCase {
  const char *name;
  bool lateFrame;
  std::vector<std::string> order;
};
void PrintTo(const DueCase &c, std::ostream *out) {
  *out << c.name;
}

class DueFirstTest : public testing::TestWithParam<DueCase> {};

TEST_P(DueFirstTest, QueuedJobsStartByDueTimeInEachPostersOrder) {
  hostlib::LogToStderr(false);
  DecodeWorker worker(1);
  WorkerGate gate(worker, 1);
  Order order;
  worker.Post(std::make_shared<NamedJob>(order, "start"));  // starts the thread
  gate.WaitIdle();
  gate.Hold();
  const char a = 0, b = 0;
  const DecodeJob::Clock::time_point now = DecodeJob::Clock::now();
  auto frame = [now, &order](const char *name, const char *poster, int ms) {
    return std::make_shared<NamedJob>(order, name, poster, now + std::chrono::milliseconds(ms));
  };
  worker.Post(frame("a40", &a, 40));
  worker.Post(frame("a80", &a, 80));
  worker.Post(frame("b20", &b, 20));
  worker.Post(frame("b60", &b, 60));
  if (GetParam().lateFrame)
    worker.Post(frame("a10", &a, 10));
  worker.Post(std::make_shared<NamedJob>(order, "load"));
  gate.Release();
  gate.WaitIdle();
  EXPECT_EQ(order.Names(), GetParam().order);
  hostlib::LogToStderr(true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DueFirstTest,
    testing::Values(DueCase{"FramesInTime", false, {"start", "load", "b20", "a40", "b60", "a80"}},
                    DueCase{"ALateFrame", true, {"start", "load", "a40", "a80", "a10", "b20", "b60"}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
