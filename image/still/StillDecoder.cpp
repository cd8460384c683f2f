#include "image/still/StillDecoder.h"

#include <cstring>
#include <new>
#include <vector>

#include "image/memory/FileBytes.h"
#include "image/still/Decoders.h"
#include "platform/Memory.h"

namespace {

bool StartsWith(const uint8_t *bytes, size_t size, const char *signature, size_t length) {
  // The length test comes first, so that memcmp never reads past the end of a short file.
  return size >= length && std::memcmp(bytes, signature, length) == 0;
}

// Formats the host's loader reads before it would try TGA: theirs, not ours, even when the
// TGA reader would take their bytes (TGA has no signature of its own).
bool OtherFormat(const uint8_t *bytes, size_t size) {
  return StartsWith(bytes, size, "GIF8", 4) || StartsWith(bytes, size, "8BPS", 4) ||
         StartsWith(bytes, size, "\x53\x80\xF6\x34", 4) || StartsWith(bytes, size, "P5", 2) ||
         StartsWith(bytes, size, "P6", 2) || StartsWith(bytes, size, "#?RADIANCE\n", 11) ||
         StartsWith(bytes, size, "#?RGBE\n", 7);
}

}  // namespace

bool AllocatePixels(unsigned width, unsigned height, DecodedImage *image) {
  if (!ReservePixels(width, height, image))
    return false;
  try {
    // Zeroes the whole picture, so it comes after ReservePixels has asked for large pages.
    image->pixels.resize(size_t(width) * height * 4);
  } catch (const std::bad_alloc &) {
    *image = DecodedImage();
    return false;
  }
  image->width = width;
  image->height = height;
  return true;
}

bool ReservePixels(unsigned width, unsigned height, DecodedImage *image) {
  try {
    // At the largest side this is 16384 * 16384 * 4 bytes, one gigabyte.
    image->pixels.reserve(size_t(width) * height * 4);
  } catch (const std::bad_alloc &) {
    *image = DecodedImage();
    return false;
  }
  platform::PreferLargePages(image->pixels.data(), image->pixels.capacity());
  image->width = width;
  image->height = height;
  return true;
}

uint8_t *AddRows(DecodedImage *image, unsigned count) {
  const size_t bytes = size_t(image->width) * 4 * count;
  // Within the reserved capacity this neither moves the earlier rows nor allocates. At width 100,
  // adding 16 rows to 6400 bytes gives 12800, and the new rows start at 6400.
  image->pixels.resize(image->pixels.size() + bytes);
  return image->pixels.data() + image->pixels.size() - bytes;
}

StillFormat StillFormatOf(const uint8_t *bytes, size_t size) {
  if (StartsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8))
    return StillFormat::kPng;
  if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3))
    return StillFormat::kJpeg;
  if (StartsWith(bytes, size, "BM", 2))
    return StillFormat::kBmp;
  if (OtherFormat(bytes, size))
    return StillFormat::kUnknown;
  return StbTakesAsTga(bytes, size) ? StillFormat::kTga : StillFormat::kUnknown;
}

StillOutcome DecodeStill(const uint8_t *bytes, size_t size, const StopCheck &stop, DecodedImage *image) {
  *image = DecodedImage();
  switch (StillFormatOf(bytes, size)) {
    case StillFormat::kPng:
      return DecodePng(bytes, size, stop, image);
    case StillFormat::kJpeg:
      return DecodeJpeg(bytes, size, stop, image);
    case StillFormat::kBmp:
    case StillFormat::kTga:
      return DecodeWithStb(bytes, size, stop, image);
    case StillFormat::kUnknown:
      break;
  }
  return StillOutcome::kNotMine;
}

StillOutcome DecodeStillFile(const wchar_t *path, const StopCheck &stop, DecodedImage *image) {
  *image = DecodedImage();
  FileBytes file;
  try {
    if (FileReader(RunsOn::kWorker, Heap::kRuntime).Read(path, kMaxStillFileSize, &file) != FileRead::kRead ||
        file.Size() == 0)
      return StillOutcome::kNotMine;
  } catch (const std::bad_alloc &) {
    return StillOutcome::kFailed;
  }
  return DecodeStill(file.Data(), file.Size(), stop, image);
}
