/*
 * The clock picks the due frame and DecodeTo steps the decoder to it, so decoded_ must match the
 * frame image between calls.
 */
#include "image/GifPlayer.h"

GifPlayer::GifPlayer(GifImage &gif, UndecodedFrames &undecoded) : gif_(gif), undecoded_(undecoded) {}

void GifPlayer::Start() {
  furthestDecoded_ = -1;
  timeline_ = GifTimeline(gif_);
  clock_.Start(timeline_);
  decoded_ = 0;
  DecodeFrame(0);
}

bool GifPlayer::Advance(float seconds) {
  if (!clock_.Advance(seconds))
    return false;
  DecodeTo(clock_.Due());
  return true;
}

bool GifPlayer::Restart() {
  if (!clock_.Restart())
    return false;
  DecodeTo(0);
  return true;
}

void GifPlayer::DecodeTo(unsigned due) {
  // With frame 3 held, due 5 decodes 4 and 5, while due 3 or less decodes 0 through due again.
  for (unsigned i = due > decoded_ ? decoded_ + 1 : 0; i <= due; ++i)
    DecodeFrame(i);
  decoded_ = due;
}

void GifPlayer::DecodeFrame(unsigned frame) {
  const bool decoded = gif_.DecodeFrame(frame);
  if (int(frame) <= furthestDecoded_)
    return;
  furthestDecoded_ = int(frame);
  if (!decoded)
    undecoded_.FrameNotDecoded(frame);
}
