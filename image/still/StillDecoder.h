// The still-picture decoders the module owns, the same on every platform: libspng for PNG,
// libjpeg-turbo for JPEG, stb_image for BMP and TGA. The format comes from the file's first
// bytes. The header's size is checked before any pixel memory is taken, every failure
// (damage, memory) ends as kFailed, and a stop check ends a decode between rows or blocks.
// Calls nothing of the host, so that the decode worker may decode while the host renders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "image/still/DecodedImage.h"

// How a still decode ended.
enum class StillOutcome {
  kDecoded,  // the picture is in the image
  kNotMine,  // no decoder here takes the format (or the file could not be read): the host's loader tries
  kFailed,   // damaged, too large or out of memory
  kStopped,  // the stop check asked; nothing is kept
};

// Largest still picture file read: stb_image takes its length as an int.
constexpr uint64_t kMaxStillFileSize = 0x7FFFFFFF;

// The formats told by their first bytes.
enum class StillFormat { kUnknown, kPng, kJpeg, kBmp, kTga };

// Called between rows (PNG, JPEG) or blocks (BMP, TGA); true ends the decode at once.
using StopCheck = std::function<bool()>;

// Largest width and height decoded, the host's largest texture side.
constexpr unsigned kMaxStillSide = 16384;

// The format of a file that starts with these bytes; kUnknown for one no decoder here takes.
StillFormat StillFormatOf(const uint8_t *bytes, size_t size);

// Decodes the picture in bytes into *image, which is left empty unless kDecoded.
StillOutcome DecodeStill(const uint8_t *bytes, size_t size, const StopCheck &stop, DecodedImage *image);

// Reads the regular file at path (never a pipe or device) and decodes it; kNotMine when it
// cannot be read.
StillOutcome DecodeStillFile(const wchar_t *path, const StopCheck &stop, DecodedImage *image);
