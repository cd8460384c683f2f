// Which frame of a playing animation is due, by the frame time the host gives: each frame stays
// for its own delay, and the animation loops as the file says. Decodes nothing.
#pragma once

#include <cstdint>

#include "image/animation/AnimationTimeline.h"

class AnimationClock {
public:
  // Starts at frame 0 of timeline, which outlives the clock's use of it.
  void Start(const AnimationTimeline &timeline);
  // Moves on by seconds of frame time; true when another frame is due.
  bool Advance(float seconds);
  // Plays again from frame 0; true when that changed the due frame.
  bool Restart();
  // Nothing plays until the next Start.
  void Stop() { playing_ = false; }

  // The frame due now.
  unsigned Due() const { return frame_; }
  // The due frame's place among the frames of every play since Start: the plays before it
  // times the frame count, plus the frame. Grows as playback goes on; Restart makes it 0.
  uint64_t Place() const;
  // Frame time since Start, in nanoseconds, as whole plays and the time into this one.
  uint64_t Now() const;
  // The plays are over: the last frame stays.
  bool Finished() const { return finished_; }

private:
  const AnimationTimeline *timeline_ = nullptr;
  bool playing_ = false;    // a started animation is held, whose frames take time
  bool finished_ = false;   // its plays are over: the last frame stays
  unsigned frame_ = 0;      // the frame due
  uint64_t intoFrame_ = 0;  // nanoseconds frame_ has been due
  uint64_t playsDone_ = 0;  // whole plays before the current one
};
