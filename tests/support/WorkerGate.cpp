#include "tests/support/WorkerGate.h"

#include <utility>

WorkerGate::Calling::Calling(Calling &&other) noexcept : gate_(other.gate_), slot_(other.slot_) {
  other.gate_ = nullptr;
}

WorkerGate::Calling::~Calling() {
  if (gate_)
    gate_->Stop(slot_);
}

WorkerGate::WorkerGate(DecodeWorker &worker) : worker_(worker) {
  worker_.SetGate(this);
}

WorkerGate::~WorkerGate() {
  worker_.SetGate(nullptr);
}

void WorkerGate::Hold() {
  SetHeld(true);
}

void WorkerGate::Release() {
  SetHeld(false);
}

// Inside the worker's lock, taken before mutex_ as MayStart's callers take it: a thread
// looking for a job sees every job held or none, never a free held and the decode queued
// before it let through.
void WorkerGate::SetHeld(bool held) {
  worker_.GateChanged([this, held] {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = held;
  });
}

void WorkerGate::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return pending_ == 0; });
}

WorkerGate::Calling WorkerGate::BeforeEachRun(Call call) {
  return Start(&WorkerGate::before_, std::move(call));
}

WorkerGate::Calling WorkerGate::AfterEachRun(Call call) {
  return Start(&WorkerGate::after_, std::move(call));
}

WorkerGate::Calling WorkerGate::Start(Slot WorkerGate::*slot, Call call) {
  Slot made = std::make_shared<const Call>(std::move(call));
  std::lock_guard<std::mutex> lock(mutex_);
  this->*slot = std::move(made);
  return Calling(*this, slot);
}

void WorkerGate::Stop(Slot WorkerGate::*slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  (this->*slot).reset();
  changed_.wait(lock, [this] { return calls_ == 0; });
}

void WorkerGate::Pending(size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ = count;
  if (count == 0)
    changed_.notify_all();
}

bool WorkerGate::MayStart(const DecodeJob &) {
  std::lock_guard<std::mutex> lock(mutex_);
  return !held_;
}

void WorkerGate::Make(const Slot &slot, DecodeJob &job) {
  Slot call;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!slot)
      return;
    call = slot;
    ++calls_;
  }
  (*call)(job);
  call.reset();  // what call captured goes before Stop may return
  std::lock_guard<std::mutex> lock(mutex_);
  if (--calls_ == 0)
    changed_.notify_all();
}
