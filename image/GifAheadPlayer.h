// Plays a multi-frame GIF with its frames decoded on the decode worker ahead of the one
// shown, as many as its memory budget holds, so that a busy moment of the machine does not
// show. The frame due shows once it is ready; when it is late, the latest ready frame before
// it shows meanwhile, without moving the later frames' times. A player that is not advanced
// decodes no more than its budget.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "image/DecodeWorker.h"
#include "image/GifClock.h"
#include "image/GifImage.h"
#include "image/GifTimeline.h"

// Decodes into the decoder state it shares with its player up to target: forward from the
// frame in the frame image when target lies ahead of it, else from frame 0; then copies
// the frame image into a buffer of its own. The only user of the state while it runs.
class GifFrameJob : public DecodeJob {
public:
  GifFrameJob(std::shared_ptr<GifImage> gif, unsigned target, std::vector<uint8_t> buffer,
              Clock::time_point due);

  // For tests: called on the worker before each frame is decoded (nullptr for none).
  static void SetBeforeFrameDecode(std::function<void(unsigned frame)> hook);

  const unsigned target;
  // Of a Done job: the first frame it decoded, target's picture, and the frames that failed
  // to decode, in order.
  unsigned first = 0;
  std::vector<uint8_t> pixels;
  std::vector<unsigned> failed;

protected:
  void Run(WorkerContext &context) override;
  // Memory ran out: every frame of the job failed, and pixels holds no frame.
  void RunFailed() override;

private:
  std::shared_ptr<GifImage> gif_;
};

class GifAheadPlayer {
public:
  // The most frames a GIF of width by height pixels has decoded ahead: as many as 64 MiB
  // holds, at least two, at most 64.
  static unsigned FramesAhead(unsigned width, unsigned height);

  // Tells undecoded of each frame that fails, the first time playback of a load reaches it.
  explicit GifAheadPlayer(UndecodedFrames &undecoded) : undecoded_(undecoded) {}
  ~GifAheadPlayer() { Stop(); }
  GifAheadPlayer(const GifAheadPlayer &) = delete;
  GifAheadPlayer &operator=(const GifAheadPlayer &) = delete;

  // Plays gif, whose frame 0 is shown (firstDecoded: whether it decoded), by timeline. No
  // job is posted before the next Advance, so the frame image may still be read until then.
  void Start(std::shared_ptr<GifImage> gif, GifTimeline timeline, bool firstDecoded);
  // Moves on by seconds of frame time; true when a frame to show now is in Frame().
  bool Advance(float seconds);
  // Plays again from frame 0; true as Advance.
  bool Restart();
  // Drops the GIF and cancels its jobs; nothing plays until the next Start.
  void Stop();
  // The same, handing over what the GIF held (its decoder state, the frames decoded ahead
  // and its jobs) for the caller to free where it chooses; nullptr when nothing played.
  std::shared_ptr<const void> Drop();

  // The frame to show, Width() * Height() * 4 bytes, while Advance's or Restart's true holds.
  const uint8_t *Frame() const { return showing_.data(); }
  unsigned Width() const { return width_; }
  unsigned Height() const { return height_; }
  // The frame of Frame() is on screen now: its buffer takes the next frame ahead.
  void Shown();

private:
  // A frame posted to decode ahead: its place among the frames of every play (as
  // GifClock::Place counts) and its job, whose results are read once Done.
  struct Ahead {
    uint64_t place;
    std::shared_ptr<GifFrameJob> job;
  };

  // Takes the finished frames that are due, keeps the latest of them in showing_, then
  // decodes ahead; true when showing_ holds a frame to show.
  bool Update();
  // A job that failed as a whole (memory ran out) ends the play on the frame shown: false.
  bool NoJobFailed();
  // Posts frames ahead up to the budget; straight to the due frame when every frame posted
  // lies before it. Frames that are late wait in the budget: they show as they come.
  void DecodeAhead();
  // The place after place on the timeline, the frames of no time skipped; false when the
  // plays end with place, or place's frame is the only one that takes time.
  bool NextPlace(uint64_t place, uint64_t *next) const;
  // Posts the decode of the frame at place, or runs it here when the worker refuses it
  // (stopped with the module); false then.
  bool Post(uint64_t place);
  // Tells each failure of frames first to last that playback reaches for the first time.
  void TellFailures(const GifFrameJob &job);
  // Cancels every frame ahead; their buffers are dropped.
  void CancelAhead();
  // When the frame at place is due, in real time, by the frame time the clock has reached.
  DecodeJob::Clock::time_point DueTime(uint64_t place) const;

  UndecodedFrames &undecoded_;
  std::shared_ptr<GifImage> gif_;  // shared with its jobs
  unsigned width_ = 0;
  unsigned height_ = 0;
  unsigned budget_ = 0;  // frames decoded ahead at most
  GifTimeline timeline_;
  GifClock clock_;
  std::deque<Ahead> ahead_;                  // in the order of their places
  std::vector<uint8_t> showing_;             // the frame Frame() gives until Shown
  std::vector<std::vector<uint8_t>> spare_;  // buffers of frames shown, for the next posts
  uint64_t shown_ = 0;                       // the place of the frame on screen
  uint64_t planned_ = 0;                     // the place of the last frame posted, or shown_
  int furthestDecoded_ = -1;                 // failures up to it are told
};
