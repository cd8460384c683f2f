// Plays a multi-frame animation (GIF, WebP, APNG) by the frame time the host gives. Its frames are decoded
// either on the calling thread as they fall due, into the decoder's frame image; or on the decode worker
// ahead of the one shown, as many as its memory budget holds, so that a busy moment of the machine does not
// show. The frame due shows once it is ready; when it is late, the latest ready frame before it shows
// meanwhile, without moving the later frames' times. A player that is not advanced decodes no more than its
// budget.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "image/animation/Animation.h"
#include "image/animation/AnimationClock.h"
#include "image/animation/AnimationTimeline.h"
#include "image/animation/FrameBuffers.h"
#include "image/worker/DecodeWorker.h"
#include "image/worker/RunsOn.h"

// Decodes into the decoder state it shares with its player up to target: forward from the
// frame in the frame image when target lies ahead of it, else from frame 0; then takes
// the frame image into a buffer of its own (Animation::TakeFrameImage), unless copy is
// false (the job runs where the frame image is shown from). The only user of the state while it runs. Given
// an empty buffer, it takes one from spares (when given) before it takes the frame. Cancelled, it ends
// before its next frame, the frame image left on the last frame it decoded whole.
class AnimationFrameJob : public DecodeJob {
public:
  AnimationFrameJob(std::shared_ptr<Animation> animation, unsigned target, PixelBuffer buffer,
                    Clock::time_point due, bool copy = true, std::shared_ptr<FrameBuffers> spares = nullptr);

  const unsigned target;
  // Of a Done job: the first frame it decoded, target's picture (when copied), and the
  // frames that failed to decode, in order.
  unsigned first = 0;
  PixelBuffer pixels;
  std::vector<unsigned> failed;

protected:
  void Run() override;
  // Memory ran out: every frame of the job failed, and pixels holds no frame.
  void RunFailed() override;

private:
  std::shared_ptr<Animation> animation_;
  const bool copy_;
  const std::shared_ptr<FrameBuffers> spares_;
};

// Told of each frame that fails to decode.
class UndecodedFrames {
public:
  virtual void FrameNotDecoded(unsigned frame) = 0;

protected:
  ~UndecodedFrames() = default;
};

class AnimationPlayer {
public:
  // The most frames an animation of width by height pixels has decoded ahead on the worker: as
  // many as 64 MiB holds, at least two, at most 64.
  static unsigned FramesAhead(unsigned width, unsigned height);

  // Tells undecoded of each frame that fails, the first time playback of a load reaches it.
  explicit AnimationPlayer(UndecodedFrames &undecoded) : undecoded_(undecoded) {}
  ~AnimationPlayer() { Stop(); }
  AnimationPlayer(const AnimationPlayer &) = delete;
  AnimationPlayer &operator=(const AnimationPlayer &) = delete;

  // Plays animation, whose frame 0 is in its frame image and shown (firstDecoded: whether it
  // decoded), by timeline, its frames decoded where frames says (on the worker, animation's memory
  // is the C runtime's). Nothing is decoded before Shown or the next Advance, so the frame
  // image may still be read until then.
  void Start(std::shared_ptr<Animation> animation, AnimationTimeline timeline, bool firstDecoded,
             RunsOn frames);
  // Moves on by seconds of frame time; true when a frame to show now is in Frame().
  bool Advance(float seconds);
  // Plays again from frame 0; true as Advance.
  bool Restart();
  // Drops the animation and cancels its jobs; nothing plays until the next Start.
  void Stop();
  // Stop, but what an animation played on the worker held (its decoder state, the frames
  // decoded ahead and its jobs) is taken for the caller to free where it chooses; nullptr when
  // nothing played there.
  std::shared_ptr<const void> StopAndTakeWorkerMemory();

  // The frame to show, Width() * Height() * 4 bytes, while Advance's or Restart's true holds.
  const uint8_t *Frame() const;
  unsigned Width() const { return width_; }
  unsigned Height() const { return height_; }
  // The frame of Frame() is on screen now: its buffer takes the next frame ahead.
  void Shown();

private:
  // A frame posted to decode: its place among the frames of every play (as AnimationClock::Place
  // counts) and its job, whose results are read once Done.
  struct Ahead {
    uint64_t place;
    std::shared_ptr<AnimationFrameJob> job;
  };

  // Keeps the buffer of a frame that is shown or no longer wanted for the next frames.
  void KeepBuffer(PixelBuffer &buffer);

  // Shows what is due and ready, else decodes toward it; true when showing_ holds a frame
  // to show.
  bool Update();
  // A job that failed as a whole (memory ran out) ends the play on the frame shown: false.
  bool NoJobFailed();
  // Moves the finished frames that are due out of ahead_, keeping the latest of them to
  // show; true when there was one.
  bool TakeDue();
  // Posts frames ahead up to the budget; straight to the due frame when every frame posted
  // lies before it (unless it is the frame shown, whole plays on). Frames that are late
  // wait in the budget: they show as they come. On the calling thread only the due frame
  // is decoded.
  void DecodeAhead();
  // The place after place on the timeline, the frames of no time skipped; false when the
  // plays end with place, or place's frame is the only one that takes time.
  bool NextPlace(uint64_t place, uint64_t *next) const;
  // Posts the decode of the frame at place, or runs it here when frames run here or the
  // worker refuses it (stopped with the module); false when it ran here.
  bool Post(uint64_t place);
  // Tells each failure of frames first to last that playback reaches for the first time.
  void TellFailures(const AnimationFrameJob &job);
  // Cancels every frame ahead; the buffers of finished ones are kept for the next posts.
  void CancelAhead();
  // When the frame at place is due, in real time, by the frame time the clock has reached.
  DecodeJob::Clock::time_point DueTime(uint64_t place) const;
  unsigned FrameOf(uint64_t place) const { return unsigned(place % timeline_.FrameCount()); }

  UndecodedFrames &undecoded_;
  std::shared_ptr<Animation> animation_;  // shared with its jobs
  RunsOn frames_ = RunsOn::kCallingThread;
  unsigned width_ = 0;
  unsigned height_ = 0;
  unsigned budget_ = 0;  // frames decoded ahead at most
  AnimationTimeline timeline_;
  AnimationClock clock_;
  std::deque<Ahead> ahead_;                     // in the order of their places
  PixelBuffer showing_;                         // the frame Frame() gives until Shown
  std::shared_ptr<FrameBuffers> shownBuffers_;  // shared with the jobs, on the worker
  std::vector<PixelBuffer> spare_;              // buffers kept for the next posts besides
  uint64_t shown_ = 0;                          // the place of the frame on screen
  uint64_t planned_ = 0;                        // the place of the last frame posted, or shown_
  int furthestDecoded_ = -1;                    // failures up to it are told
};
