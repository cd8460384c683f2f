#include "image/animation/AnimationClock.h"

#include <cmath>

namespace {

// Longest Tick counted (about 31 years): keeps every sum of times far from overflowing.
constexpr double kLongestTick = 1e18;

// Frame time in whole nanoseconds, so that sums of ticks are exact.
uint64_t Nanoseconds(float seconds) {
  const double nanoseconds = double(seconds) * 1e9;
  if (nanoseconds >= kLongestTick)
    return uint64_t(kLongestTick);
  return uint64_t(std::llround(nanoseconds));
}

}  // namespace

void AnimationClock::Start(const AnimationTimeline &timeline) {
  timeline_ = &timeline;
  playing_ = timeline.PlayTime() > 0;
  finished_ = false;
  frame_ = 0;
  intoFrame_ = 0;
  playsDone_ = 0;
}

bool AnimationClock::Advance(float seconds) {
  if (!playing_ || finished_ || !(seconds > 0.0f))
    return false;
  const AnimationTimeline &timeline = *timeline_;
  intoFrame_ += Nanoseconds(seconds);
  if (intoFrame_ < timeline.FrameTime(frame_))
    return false;

  // Whole plays are skipped by time: what a frame shows is the same in every play.
  uint64_t time = timeline.TimeBefore(frame_) + intoFrame_;
  const uint64_t playTime = timeline.PlayTime();
  const uint64_t playsAhead = time / playTime;
  time %= playTime;

  const unsigned last = timeline.FrameCount() - 1;
  const uint32_t plays = timeline.Plays();
  if (plays != 0 && playsAhead >= plays - playsDone_) {
    finished_ = true;
    playsDone_ = plays;
    if (frame_ == last)
      return false;
    frame_ = last;
    return true;
  }

  playsDone_ += playsAhead;
  const unsigned due = timeline.FrameAt(time);
  intoFrame_ = time - timeline.TimeBefore(due);
  if (due == frame_)
    return false;
  frame_ = due;
  return true;
}

bool AnimationClock::Restart() {
  if (!playing_)
    return false;
  finished_ = false;
  intoFrame_ = 0;
  playsDone_ = 0;
  if (frame_ == 0)
    return false;
  frame_ = 0;
  return true;
}

// Once the plays are over, the last frame stays in the last play.
uint64_t AnimationClock::Place() const {
  if (!timeline_)
    return 0;
  const uint64_t play = finished_ ? playsDone_ - 1 : playsDone_;
  return play * timeline_->FrameCount() + frame_;
}

uint64_t AnimationClock::Now() const {
  if (!timeline_)
    return 0;
  const uint64_t play = finished_ ? playsDone_ - 1 : playsDone_;
  return play * timeline_->PlayTime() + timeline_->TimeBefore(frame_) + intoFrame_;
}
