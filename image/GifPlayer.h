// Plays a held multi-frame GIF on the calling thread by the frame time the host gives:
// frames are decoded forward into the decoder's one frame image as they fall due. The
// loader makes a texture of each frame that is due.
#pragma once

#include "image/GifClock.h"
#include "image/GifImage.h"
#include "image/GifTimeline.h"

class GifPlayer {
public:
  // Plays the frames of gif, telling undecoded of each frame that fails.
  GifPlayer(GifImage &gif, UndecodedFrames &undecoded);
  GifPlayer(const GifPlayer &) = delete;
  GifPlayer &operator=(const GifPlayer &) = delete;

  // Starts a new load's playback: works out its timeline, decodes frame 0, and forgets
  // which frames the previous load's playback reached.
  void Start();
  // Moves playback on by seconds of frame time; true when another frame is due and is
  // now in the frame image.
  bool Advance(float seconds);
  // Plays again from frame 0; true when frame 0 was decoded again into the frame image.
  bool Restart();
  // Nothing plays until the next Start.
  void Stop() { clock_.Stop(); }

private:
  // Brings the frame image to the due frame: forward within the play when it lies ahead,
  // else from the play's start, so never more than one play's frames.
  void DecodeTo(unsigned due);
  // Decodes one frame; a failure is told the first time playback of this load reaches it.
  void DecodeFrame(unsigned frame);

  GifImage &gif_;
  UndecodedFrames &undecoded_;
  GifTimeline timeline_;
  GifClock clock_;
  unsigned decoded_ = 0;      // the frame in the frame image
  int furthestDecoded_ = -1;  // the furthest frame decoded since Start; failures up to it are told
};
