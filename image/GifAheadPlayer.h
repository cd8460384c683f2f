// Plays a multi-frame GIF with its frames decoded on the decode worker, one frame ahead:
// the next frame decodes as soon as the current one shows, and a frame due before it is
// ready shows as soon as it is, without moving the later frames' times; if a later frame
// is due by then, decoding goes on forward to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "image/DecodeWorker.h"
#include "image/GifClock.h"
#include "image/GifImage.h"
#include "image/GifTimeline.h"

// Decodes frames first to last into the decoder state it shares with its player, then
// copies the frame image into a buffer of its own. The only user of the state while it runs.
class GifFrameJob : public DecodeJob {
public:
  GifFrameJob(std::shared_ptr<GifImage> gif, unsigned first, unsigned last, std::vector<uint8_t> buffer,
              unsigned play);

  // For tests: called on the worker before each frame is decoded (nullptr for none).
  static void SetBeforeFrameDecode(std::function<void(unsigned frame)> hook);

  const unsigned first;
  const unsigned last;
  const unsigned play;  // the player's count of restarts when it was posted
  // Of a Done job: last's picture, and the frames that failed to decode, in order.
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
  // Tells undecoded of each frame that fails, the first time playback of a load reaches it.
  explicit GifAheadPlayer(UndecodedFrames &undecoded) : undecoded_(undecoded) {}
  ~GifAheadPlayer() { Stop(); }
  GifAheadPlayer(const GifAheadPlayer &) = delete;
  GifAheadPlayer &operator=(const GifAheadPlayer &) = delete;

  // Plays gif, whose frame 0 is shown (firstDecoded: whether it decoded), by timeline. No
  // job is posted before the next Advance, so the frame image may still be read until then.
  void Start(std::shared_ptr<GifImage> gif, GifTimeline timeline, bool firstDecoded);
  // Moves on by seconds of frame time; true when the due frame is ready in Frame(), to be
  // shown now.
  bool Advance(float seconds);
  // Plays again from frame 0; true as Advance.
  bool Restart();
  // Drops the GIF and cancels its job; nothing plays until the next Start.
  void Stop();
  // The same, handing over what the GIF held (its decoder state, the frame decoded ahead
  // and a job's frame) for the caller to free where it chooses; nullptr when nothing played.
  std::shared_ptr<const void> Drop();

  // The frame to show, Width() * Height() * 4 bytes, while Advance's or Restart's true holds.
  const uint8_t *Frame() const { return ahead_.data(); }
  unsigned Width() const { return width_; }
  unsigned Height() const { return height_; }
  // The frame of Frame() is on screen now: the next one begins to decode.
  void Shown();

private:
  // Takes a finished job's frame, then shows, waits or decodes as the clock says.
  bool Update();
  void TakeFinishedJob();
  // Posts job_, or runs it here when the worker refuses it (stopped with the module).
  void PostJob();
  // Tells each failure of frames first to last that playback reaches for the first time.
  void TellFailures(unsigned first, unsigned last, const std::vector<unsigned> &failed);
  // Decodes toward the due frame once the shown one is no longer due, else up to the next
  // frame that takes time, unless the plays are over.
  void DecodeAhead();
  // Decodes up to the next frame that takes time, unless the plays are over.
  void DecodeNext();
  // Decodes up to target: forward within the play when it lies ahead, else from frame 0.
  void DecodeTo(unsigned target);

  UndecodedFrames &undecoded_;
  std::shared_ptr<GifImage> gif_;  // shared with the running job, if any
  unsigned width_ = 0;
  unsigned height_ = 0;
  GifTimeline timeline_;
  GifClock clock_;
  std::shared_ptr<GifFrameJob> job_;  // at most one at a time
  std::vector<uint8_t> ahead_;        // the frame decoded ahead, or a spare buffer
  bool haveAhead_ = false;            // ahead_ holds frame decoded_, not shown yet
  unsigned shown_ = 0;                // the frame on screen
  unsigned decoded_ = 0;              // the frame in the decoder's frame image
  int furthestDecoded_ = -1;          // failures up to it are told
  unsigned restarts_ = 0;             // a job posted before the last restart shows nothing
};
