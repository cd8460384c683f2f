#include "image/header/PictureHeader.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/OBSApi.h"
#include "image/PictureKind.h"
#include "image/animation/Animation.h"
#include "image/gif/GifAnimation.h"
#include "image/header/StbJpegWalk.h"
#include "image/header/StbPnmCheck.h"
#include "image/still/Decoders.h"
#include "image/still/StillDecoder.h"
#include "image/webp/WebpAnimation.h"
#include "platform/Platform.h"

// A copy of stb_image of this file's own, every function internal, for its header readers
// only: the host's loader reads the same formats in the same order, from memory.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_THREAD_LOCALS
#define STBI_NO_FAILURE_STRINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace {

// The file's bytes from its start, read through the host's file reader a block at a time,
// never past kMaxHeaderBytes: a header that runs on beyond them does not read.
class HeaderBytes {
public:
  bool Open(const wchar_t *path) { return file_.Open(path, XFILE_READ, XFILE_OPENEXISTING); }

  // Gives up to length bytes into to; the count given, 0 at the end.
  size_t Read(uint8_t *to, size_t length) {
    size_t given = 0;
    while (given < length && Fill()) {
      const size_t count = std::min(length - given, held_ - at_);
      std::memcpy(to + given, block_ + at_, count);
      at_ += count;
      given += count;
    }
    return given;
  }
  void Skip(size_t length) {
    while (length > 0 && Fill()) {
      const size_t count = std::min(length, held_ - at_);
      at_ += count;
      length -= count;
    }
  }
  // Exactly length bytes into to.
  bool ReadAll(uint8_t *to, size_t length) { return Read(to, length) == length; }

private:
  // True when a byte is held, reading the next block once the held ones are used.
  bool Fill() {
    if (at_ < held_)
      return true;
    if (total_ >= kMaxHeaderBytes)
      return false;
    at_ = 0;
    held_ = file_.Read(block_, sizeof block_);
    total_ += held_;
    return held_ > 0;
  }

  XFile file_;
  uint8_t block_[4096];
  size_t held_ = 0;
  size_t at_ = 0;
  uint64_t total_ = 0;
};

uint32_t Little16(const uint8_t *at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

// The GIF decoder's size: the logical screen, unless it is one of the screen sizes broken
// encoders write (or 0, or past 2048), then 1 by 1; grown to cover the first frame (none
// when its extensions end the file). Later frames, which grow it only in damaged files, are
// not read.
bool ReadGifSize(HeaderBytes &bytes, PictureSize *size) {
  uint8_t header[13];
  if (!bytes.ReadAll(header, sizeof header) || std::memcmp(header, "GIF", 3) != 0)
    return false;
  unsigned width = Little16(header + 6), height = Little16(header + 8);
  const bool brokenScreen = (width == 640 && height == 480) || (width == 640 && height == 512) ||
                            (width == 800 && height == 600) || (width == 1024 && height == 768) ||
                            (width == 1280 && height == 1024) || (width == 1600 && height == 1200) ||
                            width == 0 || height == 0 || width > 2048 || height > 2048;
  if (brokenScreen)
    width = height = 1;
  if (header[10] & 0x80)
    bytes.Skip(size_t(3) << ((header[10] & 7) + 1));
  // Extensions, each a label and sub-blocks ended by an empty one, come before the frame.
  uint8_t introducer = 0;
  bool extended = false;
  while (bytes.ReadAll(&introducer, 1) && introducer == 0x21) {
    extended = true;
    uint8_t length = 0;
    bytes.Skip(1);
    while (bytes.ReadAll(&length, 1) && length != 0)
      bytes.Skip(length);
  }
  // Extensions ended by the trailer are a frame with no picture to the GIF decoder, which
  // shows it at the screen's size.
  if (extended && introducer == 0x3B) {
    size->width = width;
    size->height = height;
    return true;
  }
  uint8_t frame[8];
  if (introducer != 0x2C || !bytes.ReadAll(frame, sizeof frame))
    return false;
  size->width = std::max(width, Little16(frame) + Little16(frame + 4));
  size->height = std::max(height, Little16(frame + 2) + Little16(frame + 6));
  return true;
}

// The canvas a WebP's first chunks tell.
bool ReadWebpSize(HeaderBytes &bytes, PictureSize *size) {
  uint8_t header[64];
  const size_t count = bytes.Read(header, sizeof header);
  int width = 0, height = 0;
  if (!WebPGetInfo(header, count, &width, &height) || width <= 0 || height <= 0)
    return false;
  size->width = unsigned(width);
  size->height = unsigned(height);
  return true;
}

// The size the worker's decoder (a JPEG's) or else the host's loader reads first from a
// file of these bytes.
bool StillSizeOf(const uint8_t *data, size_t count, PictureSize *size) {
  unsigned width = 0, height = 0;
  if (StillFormatOf(data, count) == StillFormat::kJpeg && ReadJpegSize(data, count, &width, &height) &&
      width > 0 && height > 0) {
    size->width = width;
    size->height = height;
    return true;
  }
  int stbWidth = 0, stbHeight = 0, channels = 0;
  if (!StbJpegWalk(data, count).TablesFit() || !StbPnmNumbersFit(data, count) ||
      !stbi_info_from_memory(data, int(count), &stbWidth, &stbHeight, &channels) || stbWidth <= 0 ||
      stbHeight <= 0)
    return false;
  size->width = unsigned(stbWidth);
  size->height = unsigned(stbHeight);
  return true;
}

// Any format of the worker's still decoders and the host's loader. The loader reads the
// header from the file's bytes in memory, so they are read into memory too: the first
// kFirstStillBytes, and up to kMaxHeaderBytes when the header runs on past them.
constexpr size_t kFirstStillBytes = 64 * 1024;
bool ReadStillSize(HeaderBytes &bytes, PictureSize *size) {
  std::vector<uint8_t> held;
  for (size_t wanted = kFirstStillBytes;; wanted = kMaxHeaderBytes) {
    const size_t had = held.size();
    held.resize(wanted);
    held.resize(had + bytes.Read(held.data() + had, wanted - had));
    if (StillSizeOf(held.data(), held.size(), size))
      return true;
    if (held.size() < wanted || wanted == kMaxHeaderBytes)
      return false;
  }
}

// What each decoder path takes: the largest file, and the largest side.
struct Limits {
  uint64_t fileSize;
  unsigned side;
};
Limits LimitsOf(PictureKind kind) {
  switch (kind) {
    case PictureKind::kGif:
      return {kMaxGifFileSize, kMaxAnimationSide};
    case PictureKind::kWebp:
      return {kMaxWebpFileSize, kMaxAnimationSide};
    case PictureKind::kPng:
    case PictureKind::kStill:
      break;
  }
  return {kMaxStillFileSize, kMaxStillSide};
}

}  // namespace

bool ReadPictureSize(const wchar_t *path, PictureSize *size) {
  *size = PictureSize();
  if (!path || !path[0])
    return false;
  const PictureKind kind = PictureKindOf(path);
  const Limits limits = LimitsOf(kind);
  // Only a regular file is opened: a pipe or a device could hold this thread.
  platform::FileInfo info = {};
  if (!platform::Current().GetFileInfo(path, &info) || !info.regularFile || info.size == 0 ||
      info.size > limits.fileSize)
    return false;
  HeaderBytes bytes;
  if (!bytes.Open(path))
    return false;
  PictureSize read;
  bool readable = false;
  switch (kind) {
    case PictureKind::kGif:
      readable = ReadGifSize(bytes, &read);
      break;
    case PictureKind::kWebp:
      readable = ReadWebpSize(bytes, &read);
      break;
    case PictureKind::kPng:
    case PictureKind::kStill:
      readable = ReadStillSize(bytes, &read);
      break;
  }
  if (!readable || read.width > limits.side || read.height > limits.side)
    return false;
  *size = read;
  return true;
}
