// The GIF decoder of the image loader: opens a GIF's bytes with libnsgif, rejects pictures
// that are too large and decodes frames into the decoder's one frame image.
#pragma once

#include <cstddef>  // libnsgif.h uses size_t without including it
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libnsgif.h>
}

#include "host/OBSApi.h"
#include "image/animation/Animation.h"
#include "image/memory/FileBytes.h"
#include "image/memory/Heap.h"

// Largest GIF file the decoder reads whole: libnsgif keeps the size, and every offset into
// the bytes, in an unsigned int.
constexpr uint64_t kMaxGifFileSize = UINT32_MAX;

// A GIF's decoder state over the file bytes it was given, with its frame image and tables
// on the heap it was given. Create, Open, decode frames, Release (or destroy): one life per
// file. Not thread-safe: one thread at a time uses it.
class GifAnimation : public Animation {
public:
  explicit GifAnimation(Heap heap);
  ~GifAnimation() override;  // Release()
  GifAnimation(const GifAnimation &) = delete;
  GifAnimation &operator=(const GifAnimation &) = delete;

  // Opens the GIF in bytes (of this decoder's heap), releasing what a previous Open held,
  // and checks it, telling log of a failure (path names the file in its line). The bytes
  // stay held while the decoder is, for frames to be decoded from; a failure frees them.
  // No frame is decoded yet.
  AnimationOutcome Open(FileBytes bytes, const wchar_t *path, AnimationLog &log) override;
  bool DecodeFrame(unsigned frame) override;
  const uint8_t *FrameImage() const override { return static_cast<const uint8_t *>(state_.frame_image); }
  // Finalises the decoder (its frame image and tables) and frees the file bytes, if held.
  void Release() override;

  // Of the held file.
  unsigned Width() const override { return state_.width; }
  unsigned Height() const override { return state_.height; }
  unsigned FrameCount() const override { return state_.frame_count; }
  std::vector<uint64_t> FrameTimes() const override;
  uint32_t Plays() const override;
  // Whether the frame has a picture to show.
  bool FrameShown(unsigned frame) const { return state_.frames[frame].display; }
  // The frame's delay in hundredths of a second as libnsgif reads it (100 for a frame
  // without a graphic control extension).
  unsigned FrameDelay(unsigned frame) const { return state_.frames[frame].frame_delay; }
  // The looping extension's count as libnsgif reads it (1 without the extension).
  int LoopCount() const { return state_.loop_count; }
  // The held file's bytes, and the offset in them of the extensions that begin frame.
  const unsigned char *FileData() const { return bytes_.Data(); }
  size_t FileSize() const { return bytes_.Size(); }
  size_t FrameStart(unsigned frame) const { return state_.frames[frame].frame_pointer; }
  int FrameInImage() const override { return frameInImage_; }

private:
  // Initialises the decoder on the file bytes and applies the checks, telling log.
  AnimationOutcome Check(const wchar_t *path, AnimationLog &log);
  // Runs gif_initialise until it stops working; true when it ends with GIF_OK.
  bool Initialise();
  // Finalises the decoder and frees the bytes of a file that is not kept.
  void Abandon();
  // gif_finalise, its bitmaps given back to heap_.
  void Finalise();

  const Heap heap_;        // of the frame image, through the one bitmap callback table
  gif_animation state_;    // reset by gif_create at each Open
  FileBytes bytes_;        // the file's contents while held
  bool held_ = false;      // true while a file's decoder state is held
  int frameInImage_ = -1;  // the frame last decoded into the frame image
};
