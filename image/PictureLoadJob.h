// A picture's load, the same wherever it runs: the file read once with the reader of the
// place it runs, into that place's memory; then an animation (GIF, WebP, animated PNG) read
// and checked with its frame 0 decoded (and, when it is not to play, every frame once), or a
// still picture decoded to pixels by the module's own still decoders, or left to the host's
// own loader where that place has the host's loader read stills. Its lines are kept for the
// thread that shows the result, which makes the texture and logs them.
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

// Where a load runs, taken by the job at its start: the reader and memory of that thread,
// and whether the module's still decoders take its stills (in the host's call the host's own
// loader does, a WebP, which the host cannot read, and an animated PNG apart).
struct LoadSite {
  FileReader reader;
  bool decodesStills;

  // On the decode worker: the platform's reader, the runtime's heap, every still decoded.
  static LoadSite Worker() { return {FileReader(RunsOn::kWorker, Heap::kRuntime), true}; }
  // In the host's call: the host's XFile into heap, stills the host loader's.
  static LoadSite CallingThread(Heap heap) { return {FileReader(RunsOn::kCallingThread, heap), false}; }
};

class PictureLoadJob : public DecodeJob, private AnimationLog {
public:
  enum class Result {
    kFailed,      // its lines say why; the error texture shows
    kStill,       // pixels in still
    kNotDecoded,  // no decoder here has a picture of it: the host's own file loader tries
    kAnimated,    // a multi-frame animation in animation
  };

  // Loads path, of kind, where site says. plays: a multi-frame animation is to play, its
  // frames decoded wherever the player decodes them. The loads of one loader run one at a
  // time: a superseded one, cancelled, ends before the next starts.
  PictureLoadJob(const void *loader, std::wstring path, PictureKind kind, bool plays,
                 LoadSite site = LoadSite::Worker());

  // Whether a multi-frame animation is to play.
  bool PlaysAnimation() const { return plays_; }

  // Of a Done job, read on the thread that shows it.
  Result result = Result::kFailed;
  DecodedImage still;
  std::shared_ptr<Animation> animation;  // frame 0 in its frame image
  AnimationTimeline timeline;            // of an animation that plays
  bool firstFrameDecoded = false;        // of an animation that plays
  PixelBuffer firstFrame;                // of an animation that does not play: frame 0's first decode

protected:
  void Run() override;
  // Memory ran out: a failed load, warned as one, whatever part of the result was made.
  void RunFailed() override;

private:
  void Warning(const std::wstring &line) override { WarnLater(line); }
  void Line(const std::wstring &line) override { LogLater(line); }
  // Whether the file is the host loader's to read, looked at without reading it whole.
  bool LeftToHostLoader() const;
  // The largest file the kind's decoders read.
  uint64_t MaxFileSize() const;
  // Tells a file that could not be read as the kind's decoder tells it.
  void KeepReadFailure(FileRead read);
  // Hands the file's bytes to the decoder of its kind and content.
  void LoadBytes(FileBytes bytes);
  // Decodes a still WebP, or opens any other WebP as an animation.
  void LoadWebp(FileBytes bytes);
  // Opens bytes in animation and keeps the result by its outcome.
  void LoadAnimation(std::shared_ptr<Animation> animation, FileBytes bytes);
  // Keeps the animation: ready to play, or its first frame with every frame decoded once.
  void KeepAnimated(std::shared_ptr<Animation> animation);
  // Keeps a one-frame animation's frame as a still picture, as its kind shows stills.
  void KeepSingleFrame(Animation &animation);
  // Keeps frame 0 of animation as a still picture.
  void KeepFirstFrame(Animation &animation);
  // Decodes a still picture's bytes with the module's still decoders, or leaves it to the
  // host's loader.
  void DecodeStillBytes(FileBytes &bytes);
  void KeepStillOutcome(StillOutcome outcome);

  const std::wstring path_;
  const PictureKind kind_;
  const bool plays_;
  const LoadSite site_;
};
