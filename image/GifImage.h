// The GIF decoder of the image loader: reads a GIF file with libnsgif, rejects pictures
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

// How a GIF load ended.
enum class GifOutcome {
  kFailed,    // the failure is logged; the caller shows the error texture
  kAnimated,  // more than one frame: the decoder and the file bytes stay held
  // One frame. On the host heap nothing is held and the caller loads the file as a still
  // image; on the runtime heap the decoder and bytes stay held, for the frame to be decoded.
  kSingleFrame,
};

// Where a decoder's memory comes from: the host's MainAllocator on the host's thread, the
// C runtime's heap for a decoder that the decode worker uses (it calls no host function).
enum class GifHeap { kHost, kRuntime };

// Hears the lines of a GIF load, written whole: logged at once on the host's thread, or
// kept by a worker's job for the host's thread.
class GifLog {
public:
  virtual void Warning(const std::wstring &line) = 0;  // as AppWarning writes it
  virtual void Line(const std::wstring &line) = 0;     // as Log writes it

protected:
  ~GifLog() = default;
};

// The lines of a load on the host's thread, logged as they come.
class HostGifLog : public GifLog {
public:
  void Warning(const std::wstring &line) override;
  void Line(const std::wstring &line) override;
};

// Told of each frame that fails to decode.
class UndecodedFrames {
public:
  virtual void FrameNotDecoded(unsigned frame) = 0;

protected:
  ~UndecodedFrames() = default;
};

// The warning for a frame that fails to decode: the one place its text is written.
std::wstring UndecodedFrameLine(unsigned frame, const wchar_t *path);
// Logs that warning through the host's log.
void LogUndecodedFrame(unsigned frame, const wchar_t *path);

// One loader's decoder state, its bitmap callbacks and the file bytes the decoder reads
// frames from while an animated image is held.
class GifImage {
public:
  explicit GifImage(GifHeap heap = GifHeap::kHost);
  ~GifImage();  // Release()
  GifImage(const GifImage &) = delete;
  GifImage &operator=(const GifImage &) = delete;

  // Reads (through XFile) and checks the GIF file at path, releasing whatever a previous
  // load left first; logs its failures at once. No frame is decoded yet. Host heap only.
  GifOutcome Load(const String &path);
  // The same for the decode worker: reads the regular file at path without the host and
  // tells log of its failures. Runtime heap only.
  GifOutcome LoadOffHost(const std::wstring &path, GifLog &log);
  // Decodes every frame once, telling undecoded of those that fail, then frame 0 again:
  // the frame image ends on frame 0. Once stopped (when given) is true before a frame, the
  // frames left stay undecoded and the frame image as it is: false then.
  bool DecodeEveryFrame(UndecodedFrames &undecoded, const std::function<bool()> &stopped = nullptr);
  // Decodes frame into the frame image, composed on the frame before it; false on failure.
  bool DecodeFrame(unsigned frame);
  // A texture of the frame image (not mipmapped, not static); nullptr if the host made none.
  Texture *CreateFrameTexture() const;
  // Copies the frame image (Width() * Height() * 4 bytes) into pixels.
  void CopyFrameImage(std::vector<uint8_t> &pixels) const;
  // The frame image itself, Width() * Height() * 4 bytes; nullptr before a frame is decoded.
  const uint8_t *FrameImage() const { return static_cast<const uint8_t *>(state_.frame_image); }
  // Finalises the decoder (its frame image and tables) if a file is held, then frees the
  // file bytes if held.
  void Release();

  // Of the held file.
  unsigned Width() const { return state_.width; }
  unsigned Height() const { return state_.height; }
  unsigned FrameCount() const { return state_.frame_count; }
  // Whether the frame has a picture to show.
  bool FrameShown(unsigned frame) const { return state_.frames[frame].display; }
  // The frame's delay in hundredths of a second as libnsgif reads it (100 for a frame
  // without a graphic control extension).
  unsigned FrameDelay(unsigned frame) const { return state_.frames[frame].frame_delay; }
  // The looping extension's count as libnsgif reads it (1 without the extension).
  int LoopCount() const { return state_.loop_count; }
  // The held file's bytes, and the offset in them of the extensions that begin frame.
  const unsigned char *FileBytes() const { return fileBytes_; }
  size_t FileSize() const { return fileSize_; }
  size_t FrameStart(unsigned frame) const { return state_.frames[frame].frame_pointer; }
  // Calls of DecodeFrame since the load: what playing costs.
  unsigned FramesDecoded() const { return framesDecoded_; }
  // The frame last decoded into the frame image; -1 before the first.
  int FrameInImage() const { return frameInImage_; }

private:
  // Resets the decoder for a new load.
  void Reset();
  // Initialises the decoder on the file bytes and applies the checks, telling log.
  GifOutcome Check(const wchar_t *path, GifLog &log);
  // Reads the whole open file, which fits an unsigned count, into fileBytes_.
  void ReadFile(XFile &file);
  // Runs gif_initialise until it stops working; true when it ends with GIF_OK.
  bool Initialise();
  void FinaliseIfHeld();
  // Finalises the decoder and frees the file bytes of a load that is not kept.
  void Abandon();
  void FreeFileBytes();

  const GifHeap heap_;
  gif_bitmap_callback_vt callbacks_;    // the six bitmap callbacks, installed at construction
  gif_animation state_;                 // reset by gif_create at each load
  unsigned char *fileBytes_ = nullptr;  // the file's contents, from MainAllocator or runtimeBytes_
  std::vector<uint8_t> runtimeBytes_;   // the file's contents on the runtime heap
  unsigned fileSize_ = 0;               // bytes read into fileBytes_
  bool held_ = false;                   // true while a file's decoder state is held
  unsigned framesDecoded_ = 0;          // DecodeFrame calls since the load
  int frameInImage_ = -1;               // the frame last decoded into the frame image
};
