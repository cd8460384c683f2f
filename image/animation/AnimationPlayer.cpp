#include "image/animation/AnimationPlayer.h"

#include <algorithm>
#include <utility>

namespace {

// Memory a playing animation may hold in frames decoded ahead: eight 1920x1080 frames, a third of
// a second at 25 fps, over which a busy machine's pauses pass unseen.
constexpr uint64_t kAheadBytes = 64u << 20;
// Two frames at least, so that one decodes while the other waits to show; 64 at most, so
// that a small animation does not decode whole plays ahead in one burst.
constexpr unsigned kFewestAhead = 2;
constexpr unsigned kMostAhead = 64;

}  // namespace

AnimationFrameJob::AnimationFrameJob(std::shared_ptr<Animation> animation, unsigned target_,
                                     PixelBuffer buffer, Clock::time_point due, bool copy,
                                     std::shared_ptr<FrameBuffers> spares)
    : DecodeJob(animation.get(), due),
      target(target_),
      pixels(std::move(buffer)),
      animation_(std::move(animation)),
      copy_(copy),
      spares_(std::move(spares)) {}

void AnimationFrameJob::Run() {
  const int inImage = animation_->FrameInImage();
  first = int(target) > inImage ? unsigned(inImage + 1) : 0;
  for (unsigned i = first; i <= target; ++i) {
    // A cancelled catch-up ends between frames: the frame image holds a whole frame, and
    // FrameInImage() tells the next job where to go on from.
    if (Cancelled())
      return;
    if (!animation_->DecodeFrame(i))
      failed.push_back(i);
  }
  if (!copy_)
    return;
  if (pixels.capacity() == 0 && spares_)
    pixels = spares_->Take();
  animation_->TakeFrameImage(pixels);
}

void AnimationFrameJob::RunFailed() {
  failed.clear();
  for (unsigned i = first; i <= target; ++i)
    failed.push_back(i);
  PixelBuffer().swap(pixels);
}

unsigned AnimationPlayer::FramesAhead(unsigned width, unsigned height) {
  const uint64_t frameBytes = uint64_t(width) * height * 4;
  if (frameBytes == 0)
    return kMostAhead;
  return unsigned(std::min<uint64_t>(std::max<uint64_t>(kAheadBytes / frameBytes, kFewestAhead), kMostAhead));
}

void AnimationPlayer::Start(std::shared_ptr<Animation> animation, AnimationTimeline timeline,
                            bool firstDecoded, RunsOn frames) {
  Stop();
  animation_ = std::move(animation);
  frames_ = frames;
  width_ = animation_->Width();
  height_ = animation_->Height();
  budget_ = frames == RunsOn::kWorker ? FramesAhead(width_, height_) : 0;
  if (frames == RunsOn::kWorker) {
    shownBuffers_ = std::make_shared<FrameBuffers>(budget_ + 1);
    ModuleDecodeWorker().Post(std::make_shared<FrameBufferJob>(shownBuffers_, size_t(width_) * height_ * 4));
  }
  timeline_ = std::move(timeline);
  clock_.Start(timeline_);
  shown_ = 0;
  planned_ = 0;
  furthestDecoded_ = 0;
  if (!firstDecoded)
    undecoded_.FrameNotDecoded(0);
}

bool AnimationPlayer::Advance(float seconds) {
  if (!animation_)
    return false;
  clock_.Advance(seconds);
  return Update();
}

// Frames ahead that follow the shown frame 0 stay; any other play's frames are dropped and
// frame 0 decodes again.
bool AnimationPlayer::Restart() {
  if (!animation_)
    return false;
  const uint64_t before = clock_.Place();
  if (!clock_.Restart() && shown_ == before) {
    for (Ahead &ahead : ahead_)
      ahead.place -= before;
    shown_ = 0;
    planned_ -= before;
    return Update();
  }
  CancelAhead();
  shown_ = 0;
  Post(0);
  return Update();
}

void AnimationPlayer::Stop() {
  for (const Ahead &ahead : ahead_)
    ahead.job->Cancel();  // a running job finishes on the decoder state it shares
  ahead_.clear();
  animation_.reset();
  clock_.Stop();
  PixelBuffer().swap(showing_);
  spare_.clear();
  shownBuffers_.reset();
}

std::shared_ptr<const void> AnimationPlayer::StopAndTakeWorkerMemory() {
  struct Held {
    std::shared_ptr<Animation> animation;
    std::deque<Ahead> ahead;
    PixelBuffer showing;
    std::vector<PixelBuffer> spare;
    std::shared_ptr<FrameBuffers> shownBuffers;
  };
  // Frames decoded here use the host's memory, which the caller releases itself.
  if (!animation_ || frames_ == RunsOn::kCallingThread) {
    Stop();
    return nullptr;
  }
  for (const Ahead &ahead : ahead_)
    ahead.job->Cancel();
  auto held = std::make_shared<Held>(Held{std::move(animation_), std::move(ahead_), std::move(showing_),
                                          std::move(spare_), std::move(shownBuffers_)});
  Stop();
  return held;
}

const uint8_t *AnimationPlayer::Frame() const {
  return frames_ == RunsOn::kCallingThread ? animation_->FrameImage() : showing_.data();
}

void AnimationPlayer::Shown() {
  KeepBuffer(showing_);
  showing_ = PixelBuffer();
  DecodeAhead();
}

// Frames decoded here have no buffers of their own.
void AnimationPlayer::KeepBuffer(PixelBuffer &buffer) {
  if (buffer.capacity() == 0)
    return;
  if (shownBuffers_ && shownBuffers_->TryGive(buffer))
    return;
  spare_.push_back(std::move(buffer));
}

// A frame decoded here is due at once.
bool AnimationPlayer::Update() {
  if (!animation_ || !NoJobFailed())
    return false;
  if (TakeDue())
    return true;
  DecodeAhead();
  return animation_ && TakeDue();
}

bool AnimationPlayer::TakeDue() {
  const uint64_t due = clock_.Place();
  bool found = false;
  // Jobs of one animation finish in order: the finished ones are at the front.
  while (!ahead_.empty() && ahead_.front().place <= due && ahead_.front().job->Done()) {
    const Ahead taken = std::move(ahead_.front());
    ahead_.pop_front();
    TellFailures(*taken.job);
    if (found)
      KeepBuffer(showing_);
    showing_ = std::move(taken.job->pixels);
    shown_ = taken.place;
    found = true;
  }
  return found;
}

bool AnimationPlayer::NoJobFailed() {
  for (const Ahead &ahead : ahead_) {
    if (!ahead.job->Done())
      return true;
    if (ahead.job->Failed()) {
      TellFailures(*ahead.job);
      Stop();
      return false;
    }
  }
  return true;
}

void AnimationPlayer::DecodeAhead() {
  if (!animation_)
    return;
  const uint64_t due = clock_.Place();
  if (planned_ < due && ahead_.empty() && FrameOf(due) == FrameOf(shown_)) {
    shown_ = due;  // whole plays on: the same picture
    planned_ = due;
  }
  if (frames_ == RunsOn::kCallingThread) {
    if (planned_ < due)
      Post(due);
    return;
  }
  if (ahead_.size() >= budget_)
    return;
  if (planned_ < due && !Post(due))
    return;
  uint64_t next = 0;
  while (ahead_.size() < budget_ && NextPlace(planned_, &next)) {
    if (!Post(next))
      return;
  }
}

bool AnimationPlayer::NextPlace(uint64_t place, uint64_t *next) const {
  const uint64_t playTime = timeline_.PlayTime();
  if (playTime == 0)
    return false;
  const unsigned count = timeline_.FrameCount();
  const uint64_t play = place / count;
  const unsigned frame = unsigned(place % count);
  const uint64_t end = timeline_.TimeBefore(frame + 1);
  const uint64_t nextPlay = end >= playTime ? play + 1 : play;
  const unsigned nextFrame = timeline_.FrameAt(end % playTime);
  if (nextPlay != play && nextFrame == frame)
    return false;  // the only frame that takes time
  if (timeline_.Plays() != 0 && nextPlay >= timeline_.Plays())
    return false;
  *next = nextPlay * count + nextFrame;
  return true;
}

bool AnimationPlayer::Post(uint64_t place) {
  PixelBuffer buffer;
  if (!spare_.empty()) {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  const bool here = frames_ == RunsOn::kCallingThread;
  auto job = std::make_shared<AnimationFrameJob>(animation_, FrameOf(place), std::move(buffer),
                                                 DueTime(place), !here, shownBuffers_);
  ahead_.push_back({place, job});
  planned_ = place;
  if (!here && ModuleDecodeWorker().Post(job))
    return true;
  job->RunHere();
  return false;
}

void AnimationPlayer::TellFailures(const AnimationFrameJob &job) {
  for (unsigned frame = job.first; frame <= job.target; ++frame) {
    if (int(frame) <= furthestDecoded_)
      continue;
    furthestDecoded_ = int(frame);
    if (std::find(job.failed.begin(), job.failed.end(), frame) != job.failed.end())
      undecoded_.FrameNotDecoded(frame);
  }
}

// The buffers of finished frames are kept for the frames posted next.
void AnimationPlayer::CancelAhead() {
  for (Ahead &ahead : ahead_) {
    ahead.job->Cancel();
    if (ahead.job->Done() && spare_.size() < budget_)
      spare_.push_back(std::move(ahead.job->pixels));
  }
  ahead_.clear();
}

DecodeJob::Clock::time_point AnimationPlayer::DueTime(uint64_t place) const {
  const unsigned count = timeline_.FrameCount();
  const uint64_t at = place / count * timeline_.PlayTime() + timeline_.TimeBefore(unsigned(place % count));
  const uint64_t now = clock_.Now();
  const DecodeJob::Clock::time_point wall = DecodeJob::Clock::now();
  if (at >= now)
    return wall + std::chrono::nanoseconds(at - now);
  return wall - std::chrono::nanoseconds(now - at);
}
