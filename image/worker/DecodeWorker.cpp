#include "image/worker/DecodeWorker.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "host/OBSApi.h"
#include "platform/Threads.h"

void DecodeJob::FlushLog() {
  for (const Line &line : lines_) {
    if (line.warning)
      AppWarning(L"%s", line.text.c_str());
    else
      Log(L"%s", line.text.c_str());
  }
  lines_.clear();
}

void DecodeJob::RunHere() {
  Execute();
}

// Whatever a job lets out (memory that ran out most of all) ends the job, never the host.
void DecodeJob::Execute() {
  try {
    Run();
  } catch (...) {
    failed_.store(true, std::memory_order_release);
    try {
      RunFailed();
    } catch (...) {
    }
  }
  done_.store(true, std::memory_order_release);
}

unsigned DecodeWorker::DefaultThreadCount() {
  return ThreadCountFor(platform::UsableCores());
}

// Every core the process may use decodes: the threads are background work, which a render
// thread that wakes takes the processor from, and a core kept idle for it would only halve
// what two cores decode. Beyond six the host's render thread is what limits, while every
// thread more holds its own decode in memory at the same time.
unsigned DecodeWorker::ThreadCountFor(unsigned cores) {
  return std::clamp(cores, 1u, kMostThreads);
}

// Never more threads or sleepers than threadCount_: the worker's own bookkeeping takes no
// memory once it runs.
DecodeWorker::DecodeWorker(unsigned threads) : threadCount_(std::max(threads, 1u)) {
  sleepers_.reserve(threadCount_);
  running_.reserve(threadCount_);
  threads_.reserve(threadCount_);
}

DecodeWorker::~DecodeWorker() {
  Stop();
}

bool DecodeWorker::Post(std::shared_ptr<DecodeJob> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_ || stopping_)
    return false;
  if (DeferIfDeferring(job))
    return true;
  return Queue(&job, 1, true);
}

bool DecodeWorker::PostIfRunning(std::shared_ptr<DecodeJob> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (threads_.empty() || stopping_ || closed_)
    return false;
  if (DeferIfDeferring(job))
    return true;
  return Queue(&job, 1, false);
}

bool DecodeWorker::Queue(const std::shared_ptr<DecodeJob> *jobs, size_t count, bool start) {
  if (threads_.empty() && !(start && StartThreads()))
    return false;
  const size_t before = queue_.size();
  try {
    queue_.insert(queue_.end(), jobs, jobs + count);
  } catch (const std::bad_alloc &) {
    queue_.resize(before);
    return false;
  }
  for (size_t i = 0; i < count; ++i)
    WakeOne();
  return true;
}

bool DecodeWorker::DeferIfDeferring(std::shared_ptr<DecodeJob> &job) {
  std::lock_guard<std::mutex> lock(deferMutex_);
  Deferral *deferral = OwnDeferral();
  if (!deferral)
    return false;
  try {
    deferral->jobs.push_back(std::move(job));
  } catch (const std::bad_alloc &) {
    return false;  // queued at once instead
  }
  return true;
}

DecodeWorker::Deferral *DecodeWorker::OwnDeferral() {
  const std::thread::id self = std::this_thread::get_id();
  for (Deferral &deferral : deferrals_)
    if (deferral.thread == self)
      return &deferral;
  return nullptr;
}

// A thread that cannot be given a record (memory ran out) posts as if it did not defer.
void DecodeWorker::BeginDeferring() {
  std::lock_guard<std::mutex> lock(deferMutex_);
  if (Deferral *deferral = OwnDeferral()) {
    ++deferral->depth;
    return;
  }
  try {
    deferrals_.emplace_back();
  } catch (const std::bad_alloc &) {
    return;
  }
  deferrals_.back().thread = std::this_thread::get_id();
  deferrals_.back().depth = 1;
}

void DecodeWorker::EndDeferring() {
  std::vector<std::shared_ptr<DecodeJob>> posted;
  {
    std::lock_guard<std::mutex> lock(deferMutex_);
    Deferral *deferral = OwnDeferral();
    if (!deferral || --deferral->depth > 0)
      return;
    posted.swap(deferral->jobs);
    std::swap(*deferral, deferrals_.back());
    deferrals_.pop_back();
  }
  if (posted.empty())
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!closed_ && !stopping_ && Queue(posted.data(), posted.size(), true))
    return;
  // Refused as a post after Stop is: the posters see their jobs cancelled.
  for (const auto &job : posted)
    job->Cancel();
}

void DecodeWorker::Stop() {
  std::deque<std::shared_ptr<DecodeJob>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    closed_ = true;
    dropped.swap(queue_);
    DropDeferred();
    // A running decode stops at its next row: closing waits for no whole picture.
    for (const Running &running : running_)
      if (running.job)
        running.job->Cancel();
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
}

void DecodeWorker::DropDeferred() {
  std::lock_guard<std::mutex> lock(deferMutex_);
  for (Deferral &deferral : deferrals_) {
    for (const auto &job : deferral.jobs)
      job->Cancel();
    deferral.jobs.clear();
  }
}

void DecodeWorker::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = false;
}

size_t DecodeWorker::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size() + running_.size();
}

// One thread here; it starts the others, so that a Tick that posts the first job does not
// wait for the system to make them all. False when the system made none.
bool DecodeWorker::StartThreads() {
  try {
    threads_.emplace_back(&DecodeWorker::ThreadMain, this, true);
  } catch (const std::system_error &) {
    return false;
  }
  return true;
}

// As many as the system gives, up to threadCount_.
void DecodeWorker::StartOtherThreads() {
  std::lock_guard<std::mutex> lock(mutex_);
  while (threads_.size() < threadCount_ && !stopping_) {
    try {
      threads_.emplace_back(&DecodeWorker::ThreadMain, this, false);
    } catch (const std::system_error &) {
      return;
    }
  }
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
  Sleeper self;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    std::shared_ptr<DecodeJob> job;
    while (!stopping_ && !(job = TakeJob(self)))
      Sleep(self, lock);
    if (!job)
      return;
    RunJob(self, std::move(job), lock);
  }
}

// The job's memory goes before the job counts as ended.
void DecodeWorker::RunJob(const Sleeper &self, std::shared_ptr<DecodeJob> job,
                          std::unique_lock<std::mutex> &lock) {
  lock.unlock();
  job->Execute();
  lock.lock();
  RunningOn(self).job = nullptr;  // Stop no longer reaches it
  lock.unlock();
  job.reset();  // may be the last reference: the job's memory goes here, unlocked

  lock.lock();
  running_.erase(running_.begin() + (&RunningOn(self) - running_.data()));
}

DecodeWorker::Running &DecodeWorker::RunningOn(const Sleeper &self) {
  return *std::find_if(running_.begin(), running_.end(),
                       [&self](const Running &running) { return running.thread == &self; });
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

std::shared_ptr<DecodeJob> DecodeWorker::TakeJob(const Sleeper &self) {
  DropCancelled();
  // Memory to free goes first: behind the decodes queued before it, it would wait for them.
  for (size_t i = 0; i < queue_.size(); ++i)
    if (queue_[i]->FreesMemory() && !PosterRunning(queue_[i]->Poster()))
      return Start(self, i);
  size_t first = queue_.size();
  for (size_t i = 0; i < queue_.size(); ++i)
    if ((first == queue_.size() || queue_[i]->Due() < queue_[first]->Due()) &&
        !PosterRunning(queue_[i]->Poster()))
      first = i;
  if (first == queue_.size())
    return nullptr;
  return Start(self, FirstOfPoster(first));
}

size_t DecodeWorker::FirstOfPoster(size_t index) const {
  const void *poster = queue_[index]->Poster();
  if (!poster)
    return index;
  for (size_t i = 0; i < index; ++i)
    if (queue_[i]->Poster() == poster)
      return i;
  return index;
}

std::shared_ptr<DecodeJob> DecodeWorker::Start(const Sleeper &self, size_t index) {
  std::shared_ptr<DecodeJob> job = std::move(queue_[index]);
  queue_.erase(queue_.begin() + std::ptrdiff_t(index));
  running_.push_back({&self, job.get(), job->Poster()});
  return job;
}

void DecodeWorker::DropCancelled() {
  const auto kept = std::remove_if(queue_.begin(), queue_.end(),
                                   [](const std::shared_ptr<DecodeJob> &job) { return job->Cancelled(); });
  queue_.erase(kept, queue_.end());
}

bool DecodeWorker::PosterRunning(const void *poster) const {
  if (!poster)
    return false;
  return std::any_of(running_.begin(), running_.end(),
                     [poster](const Running &running) { return running.poster == poster; });
}

DecodeWorker &ModuleDecodeWorker() {
  static DecodeWorker worker;
  return worker;
}
