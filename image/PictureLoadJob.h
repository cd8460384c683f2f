// A picture's load, run on the calling thread or on the decode worker: a GIF read and checked
// with its frame 0 decoded (and, when it is not to play, every frame once), or a still
// picture decoded to pixels by the module's own still decoders (on the worker; on the
// calling thread the host's own loader reads stills). Its lines are kept for the thread
// that shows the result, which makes the texture and logs them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/DecodeWorker.h"
#include "image/GifImage.h"
#include "image/AnimationTimeline.h"
#include "image/Heap.h"
#include "image/RunsOn.h"
#include "image/still/DecodedImage.h"

class PictureLoadJob : public DecodeJob, private AnimationLog {
public:
  enum class Result {
    kFailed,      // its lines say why; the error texture shows
    kStill,       // pixels in still
    kNotDecoded,  // no decoder here has a picture of it: the host's own file loader tries
    kAnimated,    // a multi-frame GIF in animation
  };

  // Loads path, a GIF when gif (by its extension), on the thread on. playGif: a multi-frame
  // GIF is to play, its frames decoded where frames says. The loads of one loader run one
  // at a time: a superseded one, cancelled, ends before the next starts.
  PictureLoadJob(const void *loader, std::wstring path, bool gif, bool playGif, RunsOn on = RunsOn::kWorker,
                 RunsOn frames = RunsOn::kWorker);

  // Whether a multi-frame GIF is to play.
  bool PlaysGif() const { return playGif_; }
  // The thread the load runs on.
  RunsOn On() const { return on_; }

  // Of a Done job, read on the thread that shows it.
  Result result = Result::kFailed;
  DecodedImage still;
  std::shared_ptr<GifImage> animation;  // frame 0 in its frame image
  AnimationTimeline timeline;                 // of a GIF that plays
  bool firstFrameDecoded = false;       // of a GIF that plays
  std::vector<uint8_t> firstFrame;      // of a GIF that does not play: frame 0's first decode

protected:
  void Run(WorkerContext &context) override;
  // Memory ran out: a failed load, warned as one, whatever part of the result was made.
  void RunFailed() override;

private:
  void Warning(const std::wstring &line) override { WarnLater(line); }
  void Line(const std::wstring &line) override { LogLater(line); }
  // Reads and opens the GIF at path_ into a decoder of heap_.
  void LoadGif();
  // Keeps the animated GIF gif: ready to play, or its first frame with every frame decoded once.
  void KeepAnimated(std::shared_ptr<GifImage> gif);
  // Keeps a one-frame GIF's frame as a still picture (on the worker; here the host's
  // loader reads it).
  void KeepSingleFrame(GifImage &gif);
  void LoadStill();

  const std::wstring path_;
  const bool gif_;
  const bool playGif_;
  const RunsOn on_;
  // The GIF's memory: the host's for a GIF used only on the calling thread, else the
  // runtime's, since the worker decodes its frames or frees it.
  const Heap heap_;
};
