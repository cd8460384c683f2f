// The WebP decoder of the image loader: opens a WebP's bytes (still or animated, lossy or
// lossless, with or without alpha) with libwebp's demuxer, rejects pictures that are too
// large, and composes frames into one frame image with libwebp's animation decoder; and a
// still WebP's own decode with libwebp's still decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/animation/Animation.h"
#include "image/memory/FileBytes.h"
#include "image/still/DecodedImage.h"

struct WebPAnimDecoder;

// The canvas of a still WebP, as libwebp's demuxer reads the file.
struct WebpStillSize {
  unsigned width = 0;
  unsigned height = 0;
};

// Whether bytes hold a WebP whose structure reads, of one frame and no animation, and its
// size in *still. False for any other: an animation, damaged or no WebP.
bool ReadWebpStill(const uint8_t *bytes, size_t size, WebpStillSize *still);

// Decodes that picture of still's size into *image with libwebp's still decoder, straight
// into the picture's pixels (the animation decoder would compose it on a canvas of its own
// first); false, image left empty, when it does not decode or memory ran out.
bool DecodeWebpStill(const uint8_t *bytes, size_t size, WebpStillSize still, DecodedImage *image);

// Largest WebP file the decoder reads whole: the RIFF container keeps its size in 32 bits.
constexpr uint64_t kMaxWebpFileSize = UINT32_MAX;

// A WebP's decoder over the file bytes it was given. Create, Open, decode frames, Release
// (or destroy): one life per file. Its memory is the C runtime's, and it calls no host
// function. Not thread-safe: one thread at a time uses it.
class WebpAnimation : public Animation {
public:
  WebpAnimation();
  ~WebpAnimation() override;  // Release()
  WebpAnimation(const WebpAnimation &) = delete;
  WebpAnimation &operator=(const WebpAnimation &) = delete;

  // Opens the WebP in bytes, releasing what a previous Open held, and checks its structure
  // and size, telling log of a failure (path names the file in its line). The bytes stay
  // held while the decoder is, for frames to be decoded from; a failure frees them. No
  // frame is decoded yet.
  AnimationOutcome Open(FileBytes bytes, const wchar_t *path, AnimationLog &log) override;
  bool DecodeFrame(unsigned frame) override;
  const uint8_t *FrameImage() const override { return frameImage_; }
  int FrameInImage() const override { return frameInImage_; }
  void Release() override;

  // Of the held file.
  unsigned Width() const override { return width_; }
  unsigned Height() const override { return height_; }
  unsigned FrameCount() const override { return unsigned(durations_.size()); }
  std::vector<uint64_t> FrameTimes() const override;
  uint32_t Plays() const override { return loopCount_; }

private:
  struct DecoderDeleter {
    void operator()(WebPAnimDecoder *decoder) const;
  };

  // Reads the container's canvas, loop count and frame durations; false if it is damaged.
  bool ReadStructure();
  // Starts the animation decoder over on frame 0.
  void Restart();
  // Composes the decoder's next frame; false if it fails.
  bool DecodeNext();

  FileBytes bytes_;  // the file's contents while held
  std::unique_ptr<WebPAnimDecoder, DecoderDeleter> decoder_;
  unsigned width_ = 0;
  unsigned height_ = 0;
  uint32_t loopCount_ = 0;
  std::vector<uint32_t> durations_;      // milliseconds, as the file gives them
  const uint8_t *frameImage_ = nullptr;  // the decoder's canvas, or blank_
  std::vector<uint8_t> blank_;           // transparent, when the first frame fails
  unsigned nextFrame_ = 0;               // the frame the decoder composes next
  bool stuck_ = false;                   // a frame failed: the decoder cannot pass it
  int frameInImage_ = -1;
};
