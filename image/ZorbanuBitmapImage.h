// The image loader: turns a source's "path" into one host texture and a natural size.
// Whatever fails, it ends with a texture: the 32 by 32 opaque red error texture. A
// multi-frame GIF can play: its texture is then replaced by each frame that is due.
#pragma once

#include "host/OBSApi.h"
#include "image/GifImage.h"
#include "image/GifPlayer.h"

// True when the extension of path is "gif" in any case (the GIF decoder's files).
bool IsGifPath(const wchar_t *path);

class ZorbanuBitmapImage {
public:
  ZorbanuBitmapImage();
  ~ZorbanuBitmapImage();
  ZorbanuBitmapImage(const ZorbanuBitmapImage &) = delete;
  ZorbanuBitmapImage &operator=(const ZorbanuBitmapImage &) = delete;

  // The file the next Init loads.
  void SetPath(const String &path);
  // Whether the next Init plays a multi-frame GIF (decoding frame 0 only) or shows its
  // first frame (decoding every frame once at the load). Off until set.
  void SetPlayGif(bool play);
  // Releases the current picture and loads the one named by the path.
  void Init();
  // Moves a playing GIF on by seconds of frame time.
  void Advance(float seconds);
  // A playing GIF starts again from its first frame.
  void Restart();
  // Releases everything held; the loader is empty afterwards.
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
  // Gives the current texture back and makes one of the GIF's frame image.
  void ShowGifFrame();
  // Releases the previous picture: GIF state, file bytes and texture.
  void ReleasePicture();
  void ReleaseTexture();
  // The 32 by 32 opaque red texture shown when loading fails.
  void CreateErrorTexture();

  String path_;
  bool playGif_ = false;
  Texture *texture_ = nullptr;
  Vect2 size_;
  bool loadFailed_ = false;
  // Logs a frame that playback could not decode, naming the loader's path.
  class FrameWarning : public UndecodedFrames {
  public:
    explicit FrameWarning(const String &path) : path_(path) {}
    void FrameNotDecoded(unsigned frame) override;

  private:
    const String &path_;
  };

  // The GIF decoder with its file bytes, and its playback.
  GifImage gif_;
  FrameWarning frameWarning_{path_};
  GifPlayer player_{gif_, frameWarning_};
};
