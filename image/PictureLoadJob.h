// A picture's load, run on the calling thread or on the decode worker: an animation (GIF,
// WebP, animated PNG) read and checked with its frame 0 decoded (and, when it is not to
// play, every frame once), or a still picture decoded to pixels by the module's own still
// decoders (on the worker; on the calling thread the host's own loader reads stills, but a
// still WebP, which the host cannot read, comes from the WebP decoder, and an animated PNG
// that does not play from the APNG decoder). Its lines are kept for the thread
// that shows the result, which makes the texture and logs them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/PictureKind.h"
#include "image/animation/AnimationTimeline.h"
#include "image/gif/GifAnimation.h"
#include "image/memory/FileBytes.h"
#include "image/memory/Heap.h"
#include "image/still/DecodedImage.h"
#include "image/still/StillDecoder.h"
#include "image/worker/DecodeWorker.h"
#include "image/worker/RunsOn.h"

class PictureLoadJob : public DecodeJob, private AnimationLog {
public:
  enum class Result {
    kFailed,      // its lines say why; the error texture shows
    kStill,       // pixels in still
    kNotDecoded,  // no decoder here has a picture of it: the host's own file loader tries
    kAnimated,    // a multi-frame animation in animation
  };

  // Loads path, of kind, on the thread on. plays: a multi-frame animation is to play, its
  // frames decoded where frames says. The loads of one loader run one
  // at a time: a superseded one, cancelled, ends before the next starts.
  PictureLoadJob(const void *loader, std::wstring path, PictureKind kind, bool plays,
                 RunsOn on = RunsOn::kWorker, RunsOn frames = RunsOn::kWorker);

  // Whether a multi-frame animation is to play.
  bool PlaysAnimation() const { return plays_; }
  // The thread the load runs on.
  RunsOn On() const { return on_; }

  // Of a Done job, read on the thread that shows it.
  Result result = Result::kFailed;
  DecodedImage still;
  std::shared_ptr<Animation> animation;  // frame 0 in its frame image
  AnimationTimeline timeline;            // of an animation that plays
  bool firstFrameDecoded = false;        // of an animation that plays
  std::vector<uint8_t> firstFrame;       // of an animation that does not play: frame 0's first decode

protected:
  void Run() override;
  // Memory ran out: a failed load, warned as one, whatever part of the result was made.
  void RunFailed() override;

private:
  void Warning(const std::wstring &line) override { WarnLater(line); }
  void Line(const std::wstring &line) override { LogLater(line); }
  // Reads path_ whole into bytes, at most limit of them; false when the read failed, told.
  bool ReadFile(uint64_t limit, FileBytes *bytes);
  void LoadGif();
  void LoadWebp();
  // An animated PNG plays; any other goes the still path with the bytes read.
  void LoadPng();
  // Opens bytes in animation and keeps the result by its outcome.
  void LoadAnimation(std::shared_ptr<Animation> animation, FileBytes bytes);
  // Keeps the animation: ready to play, or its first frame with every frame decoded once.
  void KeepAnimated(std::shared_ptr<Animation> animation);
  // Keeps a one-frame animation's frame as a still picture, as its kind shows stills.
  void KeepSingleFrame(Animation &animation);
  // Keeps frame 0 of animation as a still picture.
  void KeepFirstFrame(Animation &animation);
  void LoadStill();
  // Decodes a still picture's bytes with the module's still decoders.
  void DecodeStillBytes(FileBytes &bytes);
  void KeepStillOutcome(StillOutcome outcome);

  const std::wstring path_;
  const PictureKind kind_;
  const bool plays_;
  const RunsOn on_;
  // A GIF's memory: the host's for a GIF used only on the calling thread, else the
  // runtime's, since the worker decodes its frames or frees it. Other decoders take the
  // runtime's.
  const Heap heap_;
};
