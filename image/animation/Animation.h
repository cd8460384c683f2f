// An animated picture's decoder, whatever its format (GIF, WebP, APNG): opened by its own
// class on a file's bytes, it composes the frames in order into one frame image. The player
// and the load job see only this. Not thread-safe: one thread at a time uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/Graphics.h"
#include "image/memory/FileBytes.h"
#include "image/memory/WorkerMemory.h"

// How opening an animated picture ended.
enum class AnimationOutcome {
  kFailed,       // the failure is told; the caller shows the error texture
  kAnimated,     // more than one frame
  kSingleFrame,  // one frame (or none): a still picture
};

// Hears the lines of a picture's checks, each written whole as Log or AppWarning writes it.
class AnimationLog {
public:
  virtual void Warning(const std::wstring &line) = 0;  // as AppWarning writes it
  virtual void Line(const std::wstring &line) = 0;     // as Log writes it

protected:
  ~AnimationLog() = default;
};

// Largest width or height of an animation that is turned into a texture.
constexpr unsigned kMaxAnimationSide = 4096;

// Checks a canvas against the size limits, telling log of a failure: each side at most
// kMaxAnimationSide, and every frame's pixels together (width x height x frames x 4 bytes)
// within 32 bits. kind names the format in the overflow line ("gif", "webp", "png").
bool AnimationSizeFits(unsigned width, unsigned height, uint64_t frames, const wchar_t *kind,
                       const wchar_t *path, AnimationLog &log);

// How long a frame with a delay of delay nanoseconds shows: a delay of 10 ms or less shows
// for 100 ms, as web browsers do with every animated format.
uint64_t ShownFrameTime(uint64_t delay);

// A texture of an animation frame's width x height RGBA pixels (not mipmapped, not static);
// nullptr if the host made none. Host thread only.
Texture *CreateFrameTexture(unsigned width, unsigned height, const uint8_t *pixels);

class Animation {
public:
  virtual ~Animation() = default;

  // Opens the animation in bytes, releasing what a previous Open held, and checks its
  // structure and size, telling log of a failure (path names the file in its line). The
  // bytes stay held while the decoder needs them. No frame is decoded yet.
  virtual AnimationOutcome Open(FileBytes bytes, const wchar_t *path, AnimationLog &log) = 0;

  // Of the opened file.
  virtual unsigned Width() const = 0;
  virtual unsigned Height() const = 0;
  virtual unsigned FrameCount() const = 0;
  // How long each frame shows, in nanoseconds (ShownFrameTime applied; 0 for a frame with
  // nothing to show), and how many times the whole animation plays (0 for forever).
  virtual std::vector<uint64_t> FrameTimes() const = 0;
  virtual uint32_t Plays() const = 0;

  // Composes frame into the frame image on the frames before it: frame 0 or the frame after
  // FrameInImage() (any other frame restarts from frame 0). False when it fails; the frame
  // image then holds what the decoder could make of it.
  virtual bool DecodeFrame(unsigned frame) = 0;
  // DecodeFrame(0) for a load that may be given up: a decoder that can check stopped while
  // it decodes (between rows) ends once it is true, with false (the frame image then holds
  // no picture of it); the others decode the frame whole.
  virtual bool DecodeFirstFrame(const std::function<bool()> &stopped) {
    (void)stopped;
    return DecodeFrame(0);
  }
  // Width() * Height() * 4 bytes, red, green, blue, alpha (not premultiplied); nullptr
  // before a frame is decoded.
  virtual const uint8_t *FrameImage() const = 0;
  // The frame last decoded into the frame image; -1 before the first.
  virtual int FrameInImage() const = 0;
  // Frees the decoder's memory and the file bytes; the animation is then empty.
  virtual void Release() = 0;

  // Decodes every frame once, adding the frames that fail to failed, then frame 0 again:
  // the frame image ends on frame 0. Once stopped (when given) is true before a frame, the
  // frames left stay undecoded and the frame image as it is: false then.
  bool DecodeEveryFrame(std::vector<unsigned> &failed, const std::function<bool()> &stopped = nullptr);
  // Copies the frame image (Width() * Height() * 4 bytes) into pixels.
  void CopyFrameImage(PixelBuffer &pixels) const;
  // Gives the frame image to pixels, as CopyFrameImage does. A decoder whose next frame
  // draws every pixel of its own may move its frame image into pixels instead and keep
  // pixels' memory for that frame: FrameImage() then holds no picture until the next
  // DecodeFrame, which decodes as it would have.
  virtual void TakeFrameImage(PixelBuffer &pixels) { CopyFrameImage(pixels); }
  // CreateFrameTexture of the frame image.
  Texture *CreateFrameTexture() const;
};
