// The stand-in's picture decoder: stb_image over the file's bytes, read by ReadRegularFile.
#include "platform/ImageDecoder.h"

#include <vector>

#include "platform/Files.h"

// A copy of stb_image of this library's own, with every function internal, so that it
// never meets the host library's or a test's copy.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// No thread-local state: a module whose TLS outlives its unloading breaks leak checkers, and
// without failure texts nothing is left that two decoding threads would share.
#define STBI_NO_THREAD_LOCALS
#define STBI_NO_FAILURE_STRINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace platform {

namespace {

// Largest file read: stb_image takes its length as an int.
const uint64_t kMaxFileSize = 0x7FFFFFFF;

bool SizeFits(int width, int height) {
  return width > 0 && height > 0 && static_cast<unsigned>(width) <= ImageDecoder::kMaxSide &&
         static_cast<unsigned>(height) <= ImageDecoder::kMaxSide;
}

// Owns pixels that stb_image returned.
struct StbPixels {
  stbi_uc *data;
  ~StbPixels() { stbi_image_free(data); }
};

}  // namespace

struct ImageDecoder::Impl {};

ImageDecoder::ImageDecoder() : impl_(nullptr) {}

ImageDecoder::~ImageDecoder() {}

bool ImageDecoder::Decode(const wchar_t *path, DecodedImage *image) {
  *image = DecodedImage();
  std::vector<uint8_t> file;
  if (!ReadRegularFile(path, kMaxFileSize, &file, nullptr) || file.empty())
    return false;
  const int length = static_cast<int>(file.size());
  int width = 0, height = 0, channels = 0;
  // The header's size first: a tiny file may claim a picture of gigabytes.
  if (!stbi_info_from_memory(file.data(), length, &width, &height, &channels) || !SizeFits(width, height))
    return false;
  StbPixels decoded{stbi_load_from_memory(file.data(), length, &width, &height, &channels, 4)};
  if (!decoded.data || !SizeFits(width, height))
    return false;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  image->pixels.assign(decoded.data, decoded.data + size);
  image->width = static_cast<unsigned>(width);
  image->height = static_cast<unsigned>(height);
  return true;
}

}  // namespace platform
