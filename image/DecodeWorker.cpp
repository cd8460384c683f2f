#include "image/DecodeWorker.h"

#include <algorithm>

#include "host/OBSApi.h"
#include "platform/Threads.h"

WorkerContext::Slot *WorkerContext::Find(const void *key) const {
  for (const auto &slot : slots_)
    if (slot.first == key)
      return slot.second.get();
  return nullptr;
}

WorkerContext::Slot &WorkerContext::Put(const void *key, std::unique_ptr<Slot> slot) {
  slots_.emplace_back(key, std::move(slot));
  return *slots_.back().second;
}

void DecodeJob::FlushLog() {
  for (const Line &line : lines_) {
    if (line.warning)
      AppWarning(L"%s", line.text.c_str());
    else
      Log(L"%s", line.text.c_str());
  }
  lines_.clear();
}

unsigned DecodeWorker::DefaultThreadCount() {
  // One core stays for the host's render thread; more than four decoders at once only
  // share the memory bandwidth.
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores <= 1)
    return 1;
  return std::min(cores - 1, 4u);
}

DecodeWorker::DecodeWorker(unsigned threads) : threadCount_(std::max(threads, 1u)) {}

DecodeWorker::~DecodeWorker() {
  Stop();
}

void DecodeWorker::Post(std::shared_ptr<DecodeJob> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (deferring_ > 0) {
    deferred_.push_back(std::move(job));
    return;
  }
  queue_.push_back(std::move(job));
  if (threads_.empty())
    StartThreads();
  WakeOne();
}

bool DecodeWorker::PostIfRunning(std::shared_ptr<DecodeJob> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (threads_.empty() || stopping_)
    return false;
  if (deferring_ > 0) {
    deferred_.push_back(std::move(job));
    return true;
  }
  queue_.push_back(std::move(job));
  WakeOne();
  return true;
}

// The deferral is the posting thread's own (no worker reads it): a Tick that posts nothing
// takes no lock for it.
void DecodeWorker::BeginDeferring() {
  ++deferring_;
}

void DecodeWorker::EndDeferring() {
  if (--deferring_ > 0 || deferred_.empty())
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t posted = deferred_.size();
  for (auto &job : deferred_)
    queue_.push_back(std::move(job));
  deferred_.clear();
  if (threads_.empty())
    StartThreads();
  for (size_t i = 0; i < posted; ++i)
    WakeOne();
}

void DecodeWorker::Stop() {
  std::deque<std::shared_ptr<DecodeJob>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
    for (auto &job : deferred_)
      dropped.push_back(std::move(job));
    deferred_.clear();
    WakeAll();
  }
  for (const auto &job : dropped)
    job->Cancel();
  JoinThreads();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.clear();
    stopping_ = false;
  }
  idle_.notify_all();
}

void DecodeWorker::Hold() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = true;
}

void DecodeWorker::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = false;
  WakeAll();
}

void DecodeWorker::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_.empty(); });
}

void DecodeWorker::SetBeforeRun(std::function<void(DecodeJob &)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  beforeRun_ = std::move(hook);
}

// One thread here; it starts the others, so that a Tick that posts the first job does not
// wait for the system to make them all.
void DecodeWorker::StartThreads() {
  threads_.emplace_back(&DecodeWorker::ThreadMain, this, true);
}

void DecodeWorker::StartOtherThreads() {
  std::lock_guard<std::mutex> lock(mutex_);
  while (threads_.size() < threadCount_ && !stopping_)
    threads_.emplace_back(&DecodeWorker::ThreadMain, this, false);
}

// The first thread first: once it has ended, it starts no more.
void DecodeWorker::JoinThreads() {
  for (size_t i = 0;; ++i) {
    std::thread thread;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (i >= threads_.size())
        return;
      thread = std::move(threads_[i]);
    }
    thread.join();
  }
}

void DecodeWorker::ThreadMain(bool first) {
  // A job posted by a Tick must not take the processor from that Tick.
  platform::MakeThreadBackground();
  if (first)
    StartOtherThreads();
  WorkerContext context;  // destroyed on this thread, after its last job
  Sleeper self;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::shared_ptr<DecodeJob> job;
    while (!stopping_ && !(job = TakeJob()))
      Sleep(self, lock);
    if (!job)
      return;
    const std::function<void(DecodeJob &)> beforeRun = beforeRun_;
    lock.unlock();

    if (beforeRun)
      beforeRun(*job);
    job->Run(context);
    job->done_.store(true, std::memory_order_release);
    const void *poster = job->Poster();
    job.reset();  // may be the last reference: the job's memory goes here, unlocked

    lock.lock();
    running_.erase(std::find(running_.begin(), running_.end(), poster));
    idle_.notify_all();
  }
}

void DecodeWorker::Sleep(Sleeper &self, std::unique_lock<std::mutex> &lock) {
  self.woken = false;
  sleepers_.push_back(&self);
  self.wake.wait(lock, [&self] { return self.woken; });
}

// The thread that went idle last: its processor and caches are the warmest, and a GIF's
// frames, posted one after another, keep to one thread.
void DecodeWorker::WakeOne() {
  if (sleepers_.empty())
    return;
  Sleeper *sleeper = sleepers_.back();
  sleepers_.pop_back();
  sleeper->woken = true;
  sleeper->wake.notify_one();
}

void DecodeWorker::WakeAll() {
  while (!sleepers_.empty())
    WakeOne();
}

std::shared_ptr<DecodeJob> DecodeWorker::TakeJob() {
  if (held_)
    return nullptr;
  // Memory to free goes first: behind the decodes queued before it, it would wait for them.
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (!dynamic_cast<FreeJob *>(it->get()) || PosterRunning((*it)->Poster()))
      continue;
    std::shared_ptr<DecodeJob> job = std::move(*it);
    queue_.erase(it);
    running_.push_back(job->Poster());
    return job;
  }
  for (auto it = queue_.begin(); it != queue_.end();) {
    if ((*it)->Cancelled()) {
      it = queue_.erase(it);
      idle_.notify_all();
      continue;
    }
    if (PosterRunning((*it)->Poster())) {
      ++it;
      continue;
    }
    std::shared_ptr<DecodeJob> job = std::move(*it);
    queue_.erase(it);
    running_.push_back(job->Poster());
    return job;
  }
  return nullptr;
}

bool DecodeWorker::PosterRunning(const void *poster) const {
  return poster && std::find(running_.begin(), running_.end(), poster) != running_.end();
}

DecodeWorker &ModuleDecodeWorker() {
  static DecodeWorker worker;
  return worker;
}
