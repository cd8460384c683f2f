// Plays a held multi-frame GIF by the frame time the host gives: frames are decoded
// forward into the decoder's one frame image, each stays for its own delay, and the
// animation loops as the file says. The loader makes a texture of each frame that is due.
#pragma once

#include <cstdint>

#include "host/OBSApi.h"
#include "image/GifImage.h"

// Told of each frame that fails to decode, the first time playback of a load reaches it.
class UndecodedFrames {
public:
  virtual void FrameNotDecoded(unsigned frame) = 0;

protected:
  ~UndecodedFrames() = default;
};

class GifPlayer {
public:
  // Plays the frames of gif, telling undecoded of each frame that fails.
  GifPlayer(GifImage &gif, UndecodedFrames &undecoded);
  GifPlayer(const GifPlayer &) = delete;
  GifPlayer &operator=(const GifPlayer &) = delete;

  // Starts a new load's playback: decodes frame 0, and forgets which frames the previous
  // load's playback reached.
  void Start();
  // Moves playback on by seconds of frame time; true when another frame is due and is
  // now in the frame image.
  bool Advance(float seconds);
  // Plays again from frame 0; true when frame 0 was decoded again into the frame image.
  bool Restart();
  // Nothing plays until the next Start.
  void Stop();

private:
  // How long frame stays on screen, in nanoseconds; 0 for a frame with nothing to show.
  uint64_t FrameTime(unsigned frame) const;
  // From the start of a play to the start of frame.
  uint64_t TimeBefore(unsigned frame) const;
  // The frame on screen at time into a play (time is less than playTime_).
  unsigned FrameAt(uint64_t time) const;
  // Decodes first to last in order, composing each on the one before.
  void DecodeFrames(unsigned first, unsigned last);
  // Decodes one frame; a failure is told the first time playback of this load reaches it.
  void DecodeFrame(unsigned frame);

  GifImage &gif_;
  UndecodedFrames &undecoded_;
  bool playing_ = false;      // a started GIF is held, whose frames take time
  bool finished_ = false;     // its plays are over: the last frame stays
  unsigned frame_ = 0;        // the frame in the frame image
  uint64_t intoFrame_ = 0;    // nanoseconds frame_ has been due
  uint64_t playTime_ = 0;     // nanoseconds of one whole play
  uint32_t plays_ = 0;        // how many times the whole animation plays; 0 for forever
  uint64_t playsDone_ = 0;    // whole plays before the current one
  int furthestDecoded_ = -1;  // the furthest frame decoded since Start; failures up to it are told
};
