// The image loader: turns a source's "path" into one host texture and a natural size.
// Whatever fails, it ends with a texture: the 32 by 32 opaque red error texture.
#pragma once

#include "host/OBSApi.h"
#include "image/GifImage.h"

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
  // Releases the current picture and loads the one named by the path.
  void Init();
  // Releases everything held; the loader is empty afterwards.
  void Release();

  // What Render draws; nullptr when the host gave no texture.
  Texture *GetTexture() const { return texture; }
  // Width and height in pixels; (0, 0) before the first Init.
  Vect2 GetSize() const { return size; }
  // True when the last Init ended with the error texture for a non-empty path.
  bool LoadFailed() const { return loadFailed; }

private:
  // How the GIF path ended.
  enum class GifLoad { kFailed, kAnimated, kSingleFrame };

  // The GIF path of Init: ends with the error texture, an animated texture, or a single
  // frame that the host loads as a still image.
  GifLoad LoadGif();
  // Releases the previous picture: GIF state, file bytes and texture.
  void ReleasePicture();
  // The 32 by 32 opaque red texture shown when loading fails.
  void CreateErrorTexture();

  String path;
  Texture *texture = nullptr;
  Vect2 size;
  // The GIF decoder, its file bytes and the animated flag.
  GifImage gif;
  bool loadFailed = false;
};
