// The stand-in's picture decoder: stb_image over the file's bytes, read through a
// descriptor opened non-blocking once the path is known to name a regular file.
#include "platform/ImageDecoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/Internal.h"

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

// Reads the whole of the regular file at path; false for anything else (a FIFO, a device,
// a folder), which is never opened in a way that could wait.
bool ReadNativeRegularFile(const std::string &path, uint64_t maxSize, std::vector<uint8_t> &bytes,
                           bool &tooLarge) {
  tooLarge = false;
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  // Non-blocking, and checked again once open: the path may have changed in between.
  posix::Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid() || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
    return false;
  if (static_cast<uint64_t>(status.st_size) > maxSize) {
    tooLarge = true;
    return false;
  }
  bytes.resize(static_cast<size_t>(status.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0) {
      bytes.clear();
      return false;
    }
    if (count == 0)
      break;  // the file shrank while it was read
    done += static_cast<size_t>(count);
  }
  bytes.resize(done);
  return true;
}

// Owns pixels that stb_image returned.
struct StbPixels {
  stbi_uc *data;
  ~StbPixels() { stbi_image_free(data); }
};

}  // namespace

bool ReadRegularFile(const wchar_t *path, uint64_t maxSize, std::vector<uint8_t> *bytes, bool *tooLarge) {
  bytes->clear();
  bool large = false;
  const bool read = path && ReadNativeRegularFile(posix::Utf8FromWide(path), maxSize, *bytes, large);
  if (tooLarge)
    *tooLarge = large;
  return read;
}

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
