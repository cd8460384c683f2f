// Beside the plugin's entry points, a call that leaves the module's decode worker with a
// job running and jobs queued, for the unload test.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image/worker/DecodeWorker.h"
#include "tests/support/Pace.h"
#include "tests/support/WorkerGate.h"

namespace {

class BufferJob : public DecodeJob {
public:
  explicit BufferJob(const void *poster) : DecodeJob(poster) {}

protected:
  void Run() override { pixels_.assign(1 << 16, 0xff00ff00u); }

private:
  std::vector<unsigned> pixels_;
};

// Runs until the job queued behind it is cancelled, as the worker's Stop does.
class BlockingJob : public DecodeJob {
public:
  BlockingJob(const void *poster, std::shared_ptr<DecodeJob> behind)
      : DecodeJob(poster), behind_(std::move(behind)) {}

  void WaitStarted() {
    std::unique_lock<std::mutex> lock(mutex_);
    startedChanged_.wait(lock, [this] { return started_; });
  }

protected:
  void Run() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      started_ = true;
    }
    startedChanged_.notify_all();
    while (!behind_->Cancelled())
      PauseBetweenRounds();
  }

private:
  std::shared_ptr<DecodeJob> behind_;
  std::mutex mutex_;
  std::condition_variable startedChanged_;
  bool started_ = false;
};

const char kPoster = 0;

// Kept to tell afterwards how the pending jobs ended.
std::shared_ptr<BlockingJob> running;
std::vector<std::shared_ptr<BufferJob>> queued;

}  // namespace

#if defined(_WIN32)
#define TEST_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Runs finished jobs through every thread, then returns with one job running and jobs
// queued behind it.
TEST_MODULE_EXPORT void LeaveJobsPending() {
  DecodeWorker &worker = ModuleDecodeWorker();
  {
    WorkerGate gate(worker);
    for (int i = 0; i < 16; ++i)
      worker.Post(std::make_shared<BufferJob>(nullptr));
    gate.WaitIdle();
  }

  for (int i = 0; i < 8; ++i)
    queued.push_back(std::make_shared<BufferJob>(&kPoster));
  running = std::make_shared<BlockingJob>(&kPoster, queued.front());
  worker.Post(running);
  for (const auto &job : queued)
    worker.Post(job);
  running->WaitStarted();
}

// After UnloadPlugin: true when the worker refuses a post (it would start threads that the
// module's unload then joins) and the job is left unrun.
TEST_MODULE_EXPORT bool PostRefused() {
  WorkerGate gate;
  auto job = std::make_shared<BufferJob>(nullptr);
  const bool refused = !ModuleDecodeWorker().Post(job);
  gate.WaitIdle();
  return refused && !job->Done();
}

// True when the running job finished and every queued one was dropped unrun; lets go of them.
TEST_MODULE_EXPORT bool PendingJobsEnded() {
  bool ended = running->Done();
  for (const auto &job : queued)
    ended = ended && job->Cancelled() && !job->Done();
  running.reset();
  queued.clear();
  return ended;
}
