// The APNG decoder: reads a PNG's animation chunks (acTL, fcTL, fdAT) itself, decodes each
// frame's data as a PNG of its own with the still PNG decoder, and composes the frames by
// their dispose and blend operations onto a canvas that starts fully transparent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/animation/Animation.h"
#include "image/apng/FramePng.h"
#include "image/memory/FileBytes.h"
#include "image/still/DecodedImage.h"
#include "image/still/Decoders.h"
#include "image/still/StillDecoder.h"

// Whether a PNG of size bytes, read from its start through read (which drops the bytes when
// given no place for them), has an acTL chunk before its first IDAT: an animated PNG. Only
// the signature and the chunk headers before the first IDAT are looked at; a chunk whose body
// the file cannot hold ends the look. False for no PNG, or one that ends before either chunk.
bool PngIsAnimated(uint64_t size, const PngRead &read);
// The same of a PNG held whole in bytes.
bool IsAnimatedPng(const uint8_t *bytes, size_t size);

// What the frame's region of the canvas becomes once it has been shown.
enum class ApngDispose : uint8_t { kNone = 0, kBackground = 1, kPrevious = 2 };
// How the frame's pixels meet the canvas under them.
enum class ApngBlend : uint8_t { kSource = 0, kOver = 1 };

// A frame as its fcTL chunk gives it, and where its compressed data lies in the file.
struct ApngFrame {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  uint16_t delayNumerator = 0, delayDenominator = 0;
  ApngDispose dispose = ApngDispose::kNone;
  ApngBlend blend = ApngBlend::kSource;
  // Offsets of the frame's data chunks (IDAT for the default image, fdAT otherwise).
  std::vector<size_t> chunks;
};

// An APNG's decoder over the file bytes it was given. Create, Open, decode frames in order,
// Release (or destroy). Memory comes from the C runtime's heap; no host function is called.
//
// Open checks everything structural without inflating any pixel data: the chunk layout and
// lengths, the CRC of every chunk the decoder reads itself (IHDR, acTL, fcTL, fdAT), the
// sequence numbers (0, 1, 2, ... over fcTL and fdAT), every region within the canvas (the
// first one the whole canvas), the operations' values, every frame having data, and the
// frame count against acTL. Only a frame whose compressed data cannot be decoded is found
// later, by DecodeFrame. A damaged animation opens as one frame, its default image, with a
// warning; a PNG without acTL opens as that one frame with no line. Either way kSingleFrame,
// and DecodeFrame(0) gives the default image.
class ApngAnimation : public Animation {
public:
  ApngAnimation() = default;
  ~ApngAnimation() override = default;
  ApngAnimation(const ApngAnimation &) = delete;
  ApngAnimation &operator=(const ApngAnimation &) = delete;

  // Opens the PNG in bytes, releasing what a previous Open held; path names the file in
  // the lines told through log. kFailed (the bytes freed) only for a canvas or frame count
  // beyond the size limits.
  AnimationOutcome Open(FileBytes bytes, const wchar_t *path, AnimationLog &log) override;

  unsigned Width() const override { return width_; }
  unsigned Height() const override { return height_; }
  unsigned FrameCount() const override { return unsigned(frames_.size()); }
  // delay_num / delay_den seconds (a den of 0 meaning 100), cut to whole milliseconds as
  // Firefox and Chromium keep them, then the short-delay rule they apply to every format.
  std::vector<uint64_t> FrameTimes() const override;
  // acTL's num_plays: how many times the animation plays in all, 0 for forever (the format
  // counts plays, not repeats; browsers repeat num_plays - 1 times, apngasm's -l writes it).
  uint32_t Plays() const override { return plays_; }

  bool DecodeFrame(unsigned frame) override;
  // Frame 0 checks stopped between its rows.
  bool DecodeFirstFrame(const std::function<bool()> &stopped) override;
  const uint8_t *FrameImage() const override { return frameInImage_ < 0 ? nullptr : canvas_.data(); }
  int FrameInImage() const override { return frameInImage_; }
  // Moves the canvas into pixels when the next frame replaces it whole (its own size, blend
  // source, not disposed to the previous canvas): that frame then decodes into pixels' memory.
  void TakeFrameImage(PixelBuffer &pixels) override;
  void Release() override;

private:
  // Reads the chunks into the frames; false when the animation is damaged.
  bool ReadAnimation();
  // Makes the default image the one frame, as a still PNG shows.
  void UseDefaultImage();
  // Draws frame onto the canvas, the previous frame's dispose applied first.
  bool ComposeFrame(unsigned frame);
  bool DrawOnCanvas(unsigned frame);
  bool DrawOnGivenCanvas(unsigned frame);
  // Whether frame draws every pixel of the canvas from its own data alone, and keeps no
  // part of the canvas before it.
  bool ReplacesCanvas(unsigned frame) const;
  // The canvas of frame 0: its decoded pixels, or transparent when it was not decoded.
  bool StartCanvas(bool decoded);
  // The same on a canvas there already is: frame 0, which covers it whole, decodes into it.
  bool RestartCanvas();
  size_t CanvasBytes() const;  // Width() x Height() x 4
  // Draws the decoded frame onto the canvas, keeping the region under it when the frame
  // is disposed to the previous canvas.
  bool Draw(const ApngFrame &frame);
  bool SaveRegion(const ApngFrame &frame);
  void DisposeOf(unsigned frame);
  // Decodes the frame's data, as a PNG of its own, into decoded_.
  bool DecodeFrameData(const ApngFrame &frame);
  // The same, straight into pixels (Width() x Height() RGBA) for a frame that replaces the canvas.
  bool DecodeFrameInto(const ApngFrame &frame, uint8_t *pixels);
  // Builds the frame's PNG in framePng_; false for a frame without data or out of memory.
  bool PrepareFramePng(const ApngFrame &frame);
  void BuildFramePng(const ApngFrame &frame);
  void Blend(const ApngFrame &frame, ApngBlend blend);

  FileBytes bytes_;
  unsigned width_ = 0;
  unsigned height_ = 0;
  uint32_t plays_ = 1;
  // Offsets of the chunks every frame's PNG carries after its IHDR (PLTE, tRNS).
  std::vector<size_t> sharedChunks_;
  std::vector<ApngFrame> frames_;

  PixelBuffer canvas_;               // Width() x Height() RGBA
  std::vector<uint8_t> previous_;    // the region under a frame disposed to the previous canvas
  FramePng framePng_;                // the PNG of the frame being decoded
  DecodedImage decoded_;             // its pixels
  const StopCheck *stop_ = nullptr;  // the stop of the frame being decoded, when it has one
  int frameInImage_ = -1;
  bool drawn_ = false;        // the frame in the image was decoded and drawn
  bool canvasGiven_ = false;  // TakeFrameImage moved the canvas out: its memory holds no picture
};
