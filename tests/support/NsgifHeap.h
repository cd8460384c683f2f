// libnsgif on its own, for tests and benchmarks that use the decoder without the loader:
// bitmaps on the C heap that do nothing else, and the initialising loop.
#pragma once

#include <cstddef>
#include <cstdlib>

extern "C" {
#include <libnsgif.h>
}

namespace nsgifheap {

inline void *Create(int width, int height) {
  return std::malloc(size_t(width) * size_t(height) * 4);
}
inline void Destroy(void *bitmap) {
  std::free(bitmap);
}
inline unsigned char *Buffer(void *bitmap) {
  return static_cast<unsigned char *>(bitmap);
}
inline void SetOpaque(void *, bool) {}
inline bool TestOpaque(void *) {
  return false;
}
inline void Modified(void *) {}

// The six bitmap callbacks above, for gif_create.
inline gif_bitmap_callback_vt *Callbacks() {
  static gif_bitmap_callback_vt callbacks = {Create, Destroy, Buffer, SetOpaque, TestOpaque, Modified};
  return &callbacks;
}

// gif_create, then gif_initialise until it stops working; true when it ends with GIF_OK.
// The caller finalises gif either way.
inline bool Initialise(gif_animation *gif, const unsigned char *bytes, size_t size) {
  gif_create(gif, Callbacks());
  gif_result result;
  do {
    result = gif_initialise(gif, size, const_cast<unsigned char *>(bytes));
  } while (result == GIF_WORKING);
  return result == GIF_OK;
}

}  // namespace nsgifheap
