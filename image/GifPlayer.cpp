#include "image/GifPlayer.h"

#include <cmath>

namespace {

constexpr uint64_t kNanosecondsPerHundredth = 10000000;
// A delay of 0 or 1 hundredth shows for 10 hundredths, as web browsers do; so does a frame
// without a graphic control extension, whose delay GifImage reads as 0.
constexpr unsigned kShortestDelay = 2;
constexpr unsigned kDelayForShort = 10;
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

GifPlayer::GifPlayer(GifImage &gif, UndecodedFrames &undecoded) : gif_(gif), undecoded_(undecoded) {}

void GifPlayer::Start() {
  furthestDecoded_ = -1;
  playTime_ = TimeBefore(gif_.FrameCount());
  plays_ = gif_.Plays();
  playing_ = playTime_ > 0;
  finished_ = false;
  frame_ = 0;
  intoFrame_ = 0;
  playsDone_ = 0;
  DecodeFrame(0);
}

bool GifPlayer::Advance(float seconds) {
  if (!playing_ || finished_ || !(seconds > 0.0f))
    return false;
  intoFrame_ += Nanoseconds(seconds);
  if (intoFrame_ < FrameTime(frame_))
    return false;

  // Whole plays are skipped by time: what a frame shows is the same in every play.
  uint64_t time = TimeBefore(frame_) + intoFrame_;
  const uint64_t playsAhead = time / playTime_;
  time %= playTime_;

  const unsigned last = gif_.FrameCount() - 1;
  if (plays_ != 0 && playsAhead >= plays_ - playsDone_) {
    finished_ = true;
    playsDone_ = plays_;
    if (frame_ == last)
      return false;
    DecodeFrames(frame_ + 1, last);
    frame_ = last;
    return true;
  }

  playsDone_ += playsAhead;
  const unsigned due = FrameAt(time);
  intoFrame_ = time - TimeBefore(due);
  if (due == frame_)
    return false;
  // Forward within the play when the due frame lies ahead, else from the play's start:
  // never more than one play's frames.
  DecodeFrames(due > frame_ ? frame_ + 1 : 0, due);
  frame_ = due;
  return true;
}

bool GifPlayer::Restart() {
  if (!playing_)
    return false;
  finished_ = false;
  intoFrame_ = 0;
  playsDone_ = 0;
  if (frame_ == 0)
    return false;
  DecodeFrame(0);
  frame_ = 0;
  return true;
}

void GifPlayer::Stop() {
  playing_ = false;
}

uint64_t GifPlayer::FrameTime(unsigned frame) const {
  if (!gif_.FrameShown(frame))
    return 0;
  const unsigned delay = gif_.FrameDelay(frame);
  return uint64_t(delay < kShortestDelay ? kDelayForShort : delay) * kNanosecondsPerHundredth;
}

uint64_t GifPlayer::TimeBefore(unsigned frame) const {
  uint64_t time = 0;
  for (unsigned i = 0; i < frame; ++i)
    time += FrameTime(i);
  return time;
}

unsigned GifPlayer::FrameAt(uint64_t time) const {
  const unsigned count = gif_.FrameCount();
  uint64_t end = 0;
  for (unsigned i = 0; i < count; ++i) {
    end += FrameTime(i);
    if (time < end)
      return i;
  }
  return count - 1;
}

void GifPlayer::DecodeFrames(unsigned first, unsigned last) {
  for (unsigned i = first; i <= last; ++i)
    DecodeFrame(i);
}

void GifPlayer::DecodeFrame(unsigned frame) {
  const bool decoded = gif_.DecodeFrame(frame);
  if (int(frame) <= furthestDecoded_)
    return;
  furthestDecoded_ = int(frame);
  if (!decoded)
    undecoded_.FrameNotDecoded(frame);
}
