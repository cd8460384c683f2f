#include "tests/support/WorkerGate.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Long enough for any machine under valgrind; reached only when the worker is stuck, which
// ends the program (benchmarks use the gate too) rather than hang it.
constexpr std::chrono::seconds kPatience{120};

[[noreturn]] void Stuck(const char *what) {
  std::fprintf(stderr, "WorkerGate: %s within %d s\n", what, int(kPatience.count()));
  std::abort();
}

}  // namespace

// What one Hold's jobs share with the gate: how many began, and whether they may return.
struct WorkerGate::Holding {
  std::mutex mutex;
  std::condition_variable changed;
  unsigned began = 0;
  bool released = false;
};

// Takes a worker thread until its Hold is released or the worker's Stop cancels it. The
// Cancel is not signalled, so the wait looks again between short pauses.
class WorkerGate::HoldingJob : public DecodeJob {
public:
  explicit HoldingJob(std::shared_ptr<Holding> holding) : holding_(std::move(holding)) {}

protected:
  void Run() override {
    std::unique_lock<std::mutex> lock(holding_->mutex);
    ++holding_->began;
    holding_->changed.notify_all();
    while (!holding_->released && !Cancelled())
      holding_->changed.wait_for(lock, std::chrono::milliseconds(1));
  }

private:
  std::shared_ptr<Holding> holding_;
};

WorkerGate::WorkerGate(DecodeWorker &worker, unsigned threads) : worker_(worker), threads_(threads) {}

WorkerGate::~WorkerGate() {
  Release();
}

void WorkerGate::Hold() {
  if (holding_)
    return;
  holding_ = std::make_shared<Holding>();
  unsigned posted = 0;
  for (unsigned i = 0; i < threads_; ++i) {
    posted_.push_back(std::make_shared<HoldingJob>(holding_));
    if (worker_.Post(posted_.back()))
      ++posted;
  }
  std::unique_lock<std::mutex> lock(holding_->mutex);
  if (!holding_->changed.wait_for(lock, kPatience, [&] { return holding_->began == posted; }))
    Stuck("the worker's threads did not all take a holding job");
}

void WorkerGate::Release() {
  if (!holding_)
    return;
  {
    std::lock_guard<std::mutex> lock(holding_->mutex);
    holding_->released = true;
  }
  holding_->changed.notify_all();
  holding_.reset();
}

size_t WorkerGate::Queued() const {
  if (!holding_)
    return worker_.Pending();
  std::lock_guard<std::mutex> lock(holding_->mutex);
  return worker_.Pending() - holding_->began;
}

void WorkerGate::WaitIdle() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (worker_.Pending() != 0) {
    if (std::chrono::steady_clock::now() > deadline)
      Stuck("the worker did not become idle");
    // A sleep, never a bare yield (valgrind runs one thread at a time); short, as the
    // benchmarks wait here for each job.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}
