// A picture's load on the decode worker: a GIF read and checked with its frame 0 decoded
// (and, when it is not to play, every frame once), or a still picture decoded to pixels by
// the module's own still decoders. The host's thread makes the texture of the result.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/DecodeWorker.h"
#include "image/GifImage.h"
#include "image/GifTimeline.h"
#include "image/still/DecodedImage.h"

class PictureLoadJob : public DecodeJob, private GifLog, private UndecodedFrames {
public:
  enum class Result {
    kFailed,      // logged; the error texture shows
    kStill,       // pixels in still
    kNotDecoded,  // the decoder has no picture of it: the host's own file loader tries
    kAnimated,    // a multi-frame GIF in gif
  };

  // path is a GIF by its extension when gif; playGif says whether it is to play. The loads
  // of one loader run one at a time: a superseded one, cancelled, ends before the next starts.
  PictureLoadJob(const void *loader, std::wstring path, bool gif, bool playGif);

  // Whether a multi-frame GIF is to play.
  bool PlaysGif() const { return playGif_; }

  // Of a Done job, read on the host's thread.
  Result result = Result::kFailed;
  DecodedImage still;
  std::shared_ptr<GifImage> animation;  // on the runtime heap, frame 0 in its frame image
  GifTimeline timeline;                 // of a GIF that plays
  bool firstFrameDecoded = false;       // of a GIF that plays
  std::vector<uint8_t> firstFrame;      // of a GIF that does not play: frame 0's first decode

protected:
  void Run(WorkerContext &context) override;
  // Memory ran out: a failed load, warned as one, whatever part of the result was made.
  void RunFailed() override;

private:
  void Warning(const std::wstring &line) override { WarnLater(line); }
  void Line(const std::wstring &line) override { LogLater(line); }
  void FrameNotDecoded(unsigned frame) override;
  // Keeps the animated GIF gif: ready to play, or its first frame with every frame decoded once.
  void KeepAnimated(std::shared_ptr<GifImage> gif);
  // Keeps a one-frame GIF's frame as a still picture.
  void KeepSingleFrame(GifImage &gif);
  void DecodeStill(WorkerContext &context);

  const std::wstring path_;
  const bool gif_;
  const bool playGif_;
};
