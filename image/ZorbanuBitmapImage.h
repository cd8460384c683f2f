// The image loader: turns a source's "path" into one host texture and a natural size.
// Whatever fails, it ends with a texture: the 32 by 32 opaque red error texture. A
// multi-frame animation (GIF, WebP, animated PNG) can play: its texture is then replaced by
// each frame that is due. A load runs on the calling thread or on the decode worker (Load,
// then FinishLoad).
#pragma once

#include <memory>

#include "host/OBSApi.h"
#include "image/PictureLoadJob.h"
#include "image/RetiredPicture.h"
#include "image/animation/AnimationPlayer.h"
#include "image/gif/GifAnimation.h"
#include "image/worker/RunsOn.h"

// How a picture loads.
struct LoadOptions {
  // A multi-frame animation plays (its load decodes frame 0 only), else shows its first
  // frame (its load decodes every frame once).
  bool playAnimation = false;
  RunsOn load = RunsOn::kCallingThread;
  // Where a playing animation's frames decode: ahead on the worker, or here as they fall due.
  RunsOn frames = RunsOn::kCallingThread;
};

class ZorbanuBitmapImage {
public:
  ZorbanuBitmapImage();
  ~ZorbanuBitmapImage();
  ZorbanuBitmapImage(const ZorbanuBitmapImage &) = delete;
  ZorbanuBitmapImage &operator=(const ZorbanuBitmapImage &) = delete;

  // Drops a load in progress and loads path as options say: on this thread, the current
  // picture released first; or on the decode worker, the current picture and its size
  // staying until FinishLoad (an empty path, or a worker that refuses, loads here). True
  // when the load ended here. Memory that runs out here ends the load with the error
  // texture, as it does in FinishLoad.
  bool Load(const String &path, const LoadOptions &options);
  // When the background load is done: releases the previous picture and shows the new one
  // (or the error texture), logging the load's lines; true then. Else false. The previous
  // texture stays live until ReleaseRetired, its memory goes to the decode worker.
  bool FinishLoad();
  // Releases the texture the last FinishLoad replaced: the first step of the Tick after it.
  void ReleaseRetired();
  // Moves a playing animation on by seconds of frame time.
  void Advance(float seconds);
  // A playing animation starts again from its first frame.
  void Restart();
  // Releases everything held, a load in progress too; the loader is empty afterwards.
  void Release();

  // What Render draws; nullptr when the host gave no texture.
  Texture *GetTexture() const { return texture_; }
  // Width and height in pixels; (0, 0) before the first load.
  Vect2 GetSize() const { return size_; }
  // True when the last load ended with the error texture for a non-empty path.
  bool LoadFailed() const { return loadFailed_; }

private:
  // FinishLoad once a load is held.
  bool ShowFinishedLoad();
  // Ends the load for memory that ran out: a warning and the error texture.
  void EndOutOfMemory();
  // Releases the current picture and loads path_ on this thread, as the worker would.
  void LoadHere();
  // Posts the load of path_ to the decode worker; false when the worker refused it.
  bool StartOnWorker();
  // The load of path_, of kind, with options_, to run where site says.
  std::shared_ptr<PictureLoadJob> MakeLoadJob(PictureKind kind, LoadSite site) const;
  // The host's own file loader, or the error texture with its warning.
  void LoadWithHost();
  // Shows what a finished load gave, run on ranOn.
  void ShowLoaded(PictureLoadJob &job, RunsOn ranOn);
  void ShowDecodedStill(PictureLoadJob &job);
  void ShowLoadedAnimation(PictureLoadJob &job, RunsOn ranOn);
  // Gives the current texture back and makes one of the frame the player shows now.
  void ShowPlayerFrame();
  // The texture of an animation's frame: every frame shown is made here.
  void ShowFrame(unsigned width, unsigned height, const uint8_t *pixels);
  // Drops the background load, if any: its job is cancelled and its result never shown.
  void CancelLoad();
  // Releases the previous picture: decoder state, file bytes and texture.
  void ReleasePicture();
  void ReleaseTexture();
  // The 32 by 32 opaque red texture shown when loading fails.
  void CreateErrorTexture();

  String path_;
  LoadOptions options_;
  Texture *texture_ = nullptr;
  Vect2 size_;
  bool loadFailed_ = false;
  // Logs a frame that playback could not decode, naming the file of the animation that plays: a
  // copy, since the path changes when the next load starts.
  class FrameWarning : public UndecodedFrames {
  public:
    void Playing(const String &path) { path_ = path; }
    void FrameNotDecoded(unsigned frame) override;

  private:
    String path_;
  };

  // An animation loaded here that does not play, with its file bytes and frame image.
  std::shared_ptr<Animation> shownAnimation_;
  // The playback of an animation, with its frames decoded here or ahead on the worker.
  FrameWarning frameWarning_;
  AnimationPlayer player_{frameWarning_};

  // The texture a finished background load replaced, until the next Tick.
  RetiredPicture retired_;
  // The background load in progress, if any.
  std::shared_ptr<PictureLoadJob> loading_;
};
