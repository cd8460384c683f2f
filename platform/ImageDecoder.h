// Decoding a picture file to pixels with the operating system's own decoder, on any thread:
// Windows Imaging Component on Windows, stb_image in the POSIX stand-in. Calls nothing of
// the host, so that a worker thread of the module may decode while the host renders.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

/** Pixels of a decoded picture. */
struct DecodedImage {
  unsigned width = 0;
  unsigned height = 0;
  /**
   * width * height pixels of 4 bytes, red, green, blue and alpha (not premultiplied), rows
   * from the top down with no padding; memory of the C runtime's heap.
   */
  std::vector<uint8_t> pixels;
};

/**
 * A picture decoder for one thread.
 *
 * On Windows, construction initialises COM for the calling thread (multithreaded) and makes
 * one imaging factory; the decoder must be used and destroyed on the thread that made it.
 * Decoders on different threads work at the same time.
 */
class ImageDecoder {
public:
  /** Largest width and height decoded, the host's largest texture side. */
  static const unsigned kMaxSide = 16384;

  ImageDecoder();
  ~ImageDecoder();
  ImageDecoder(const ImageDecoder &) = delete;
  ImageDecoder &operator=(const ImageDecoder &) = delete;

  /**
   * Decodes the first frame of the picture file at path into *image.
   *
   * Never blocks on a pipe or device: only a regular file is opened. The header's size is
   * checked before any pixel is decoded.
   *
   * \param path  the file's path
   * \param image receives the picture; left empty on failure
   * \return false when the path names no regular file, the file cannot be read, its format
   *         has no codec here, it is damaged, or a side is 0 or above kMaxSide
   */
  bool Decode(const wchar_t *path, DecodedImage *image);

private:
  struct Impl;
  Impl *impl_;
};

}  // namespace platform
