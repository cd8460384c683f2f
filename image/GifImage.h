// The GIF path of the image loader: decodes a GIF file with libnsgif and turns a
// multi-frame file into a texture of its first frame.
#pragma once

#include <cstddef>  // libnsgif.h uses size_t without including it

extern "C" {
#include <libnsgif.h>
}

#include "host/OBSApi.h"

// How a GIF load ended.
enum class GifOutcome {
  Failed,       // the failure is logged; the caller shows the error texture
  Animated,     // texture and natural size are set; the decoder and file stay held
  SingleFrame,  // nothing is held; the caller loads the file as a still image
};

// What a GIF load gives the loader.
struct GifResult {
  GifOutcome outcome = GifOutcome::Failed;
  Texture *texture = nullptr;  // first frame when Animated (nullptr if the host made none); caller owns it
  float width = 0.0f;          // natural size when Animated
  float height = 0.0f;
};

// One loader's decoder state, its bitmap callbacks on MainAllocator and the file bytes
// the decoder reads frames from while an animated image is held.
class GifImage {
public:
  GifImage();
  ~GifImage();  // Release()
  GifImage(const GifImage &) = delete;
  GifImage &operator=(const GifImage &) = delete;

  // Decodes the GIF file at path, releasing whatever a previous load left first.
  GifResult Load(const String &path);
  // Finalises the decoder (its frame image and tables) if an animated file is held.
  void FinaliseIfAnimated();
  // FinaliseIfAnimated, then frees the file bytes if held.
  void Release();

private:
  // Reads the whole file into fileBytes_; false (with the warning logged) when it cannot be opened.
  bool ReadFile(const String &path, unsigned *size);
  // Runs gif_initialise until it stops working; true when it ends with GIF_OK.
  bool Initialise(unsigned size);
  // Decodes every frame once, logging those that fail, then frame 0 again.
  void DecodeAllFrames(const String &path);
  // Finalises the decoder and frees the file bytes of a load that is not kept.
  void Abandon();
  void FreeFileBytes();

  gif_bitmap_callback_vt callbacks_;    // the six bitmap callbacks, installed at construction
  gif_animation state_;                 // reset by gif_create at each load
  unsigned char *fileBytes_ = nullptr;  // the file's contents, from MainAllocator
  bool animated_ = false;               // true while a multi-frame file is held
};
