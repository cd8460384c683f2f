// The image loader: turns a source's "path" into one host texture and a natural size.
// Whatever fails, it ends with a texture: the 32 by 32 opaque red error texture. A
// multi-frame GIF can play: its texture is then replaced by each frame that is due. A load
// runs on the calling thread (Init) or on the decode worker (StartLoad, FinishLoad).
#pragma once

#include <memory>

#include "host/OBSApi.h"
#include "image/GifAheadPlayer.h"
#include "image/GifImage.h"
#include "image/GifPlayer.h"
#include "image/RetiredPictures.h"

class PictureLoadJob;

// True when the extension of path is "gif" in any case (the GIF decoder's files).
bool IsGifPath(const wchar_t *path);

class ZorbanuBitmapImage {
public:
  ZorbanuBitmapImage();
  ~ZorbanuBitmapImage();
  ZorbanuBitmapImage(const ZorbanuBitmapImage &) = delete;
  ZorbanuBitmapImage &operator=(const ZorbanuBitmapImage &) = delete;

  // The file the next Init or StartLoad loads; a load in the background is dropped.
  void SetPath(const String &path);
  // Whether the next Init plays a multi-frame GIF (decoding frame 0 only) or shows its
  // first frame (decoding every frame once at the load). Off until set.
  void SetPlayGif(bool play);
  // Whether a GIF that the next Init plays has its frames decoded on the decode worker, one
  // ahead (its load stays on this thread), or here as they fall due. Off until set.
  void SetPlayAhead(bool ahead);
  // Releases the current picture and loads the one named by the path, on this thread.
  void Init();
  // Starts loading the path on the decode worker, dropping a load in progress; the current
  // picture and its size stay until FinishLoad. An empty path fails at once, as with Init.
  void StartLoad();
  // A load started by StartLoad has not finished yet.
  bool Loading() const { return loading_ != nullptr; }
  // When the background load is done: releases the previous picture and shows the new one
  // (or the error texture), logging the load's lines; true then. Else false. The previous
  // texture stays live until ReleaseRetired, its memory goes to the decode worker.
  bool FinishLoad();
  // Releases the texture the last FinishLoad replaced: the first step of the Tick after it.
  void ReleaseRetired();
  // Moves a playing GIF on by seconds of frame time.
  void Advance(float seconds);
  // A playing GIF starts again from its first frame.
  void Restart();
  // Releases everything held, a load in progress too; the loader is empty afterwards.
  void Release();

  // What Render draws; nullptr when the host gave no texture.
  Texture *GetTexture() const { return texture_; }
  // Width and height in pixels; (0, 0) before the first Init.
  Vect2 GetSize() const { return size_; }
  // True when the last Init ended with the error texture for a non-empty path.
  bool LoadFailed() const { return loadFailed_; }

private:
  // The GIF path of Init: ends with the error texture, a texture of the first frame, or a
  // single frame that the host loads as a still image.
  GifOutcome LoadGif();
  // The same for a GIF to play with its frames decoded ahead: loaded here as the worker
  // loads it, frame 0 shown.
  GifOutcome LoadGifToPlayAhead();
  // The host's own file loader, or the error texture with its warning.
  void LoadWithHost();
  // Shows what a finished background load gave.
  void ShowLoaded(PictureLoadJob &job);
  void ShowDecodedStill(PictureLoadJob &job);
  void ShowLoadedGif(PictureLoadJob &job);
  // Gives the current texture back and makes one of a frame played in the background.
  void ShowAheadFrame();
  // Drops the background load, if any: its job is cancelled and its result never shown.
  void CancelLoad();
  // Gives the current texture back and makes one of the GIF's frame image.
  void ShowGifFrame();
  // Releases the previous picture: GIF state, file bytes and texture.
  void ReleasePicture();
  void ReleaseTexture();
  // The 32 by 32 opaque red texture shown when loading fails.
  void CreateErrorTexture();

  String path_;
  bool playGif_ = false;
  bool playAhead_ = false;
  Texture *texture_ = nullptr;
  Vect2 size_;
  bool loadFailed_ = false;
  // Logs a frame that playback could not decode, naming the file of the GIF that plays: a
  // copy, since the path changes when the next load starts.
  class FrameWarning : public UndecodedFrames {
  public:
    void Playing(const String &path) { path_ = path; }
    void FrameNotDecoded(unsigned frame) override;

  private:
    String path_;
  };

  // The GIF decoder with its file bytes, and its playback on this thread.
  GifImage gif_;
  FrameWarning frameWarning_;
  GifPlayer player_{gif_, frameWarning_};

  // The texture a finished background load replaced, until the next Tick.
  RetiredPictures retired_;
  // The background load in progress, if any.
  std::shared_ptr<PictureLoadJob> loading_;
  // The playback of a GIF with frames decoded ahead.
  FrameWarning aheadWarning_;
  GifAheadPlayer ahead_{aheadWarning_};
};
