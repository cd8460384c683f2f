// The body of the still decoders' fuzz targets: a file's bytes into the decoder of their
// format, decoded whole, then again with a stop check that ends it at a row the input picks.
// A decoded picture must have its size's pixels; every other end must leave nothing.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "image/still/StillDecoder.h"

namespace stillfuzz {

// A header claiming more than 4096x4096 but no more than a texture's side takes a gigabyte
// and more to decode, which is the decoders' limit and not a fault but beyond the fuzzer's
// memory; larger claims are kept, as they must be refused before any memory is taken.
inline bool ClaimsLargePicture(unsigned width, unsigned height) {
  return uint64_t(width) * height > 4096u * 4096u && width <= kMaxStillSide && height <= kMaxStillSide;
}

inline void Check(StillOutcome outcome, const DecodedImage &image) {
  if (outcome == StillOutcome::kDecoded) {
    if (image.width == 0 || image.height == 0 || image.width > kMaxStillSide ||
        image.height > kMaxStillSide || image.pixels.size() != size_t(image.width) * image.height * 4)
      std::abort();
  } else if (image.width != 0 || image.height != 0 || !image.pixels.empty()) {
    std::abort();
  }
}

// Decodes data if its first bytes are of format (or of second); a stopped decode must say so.
inline int Run(const uint8_t *data, size_t size, StillFormat format,
               StillFormat second = StillFormat::kUnknown) {
  const StillFormat found = StillFormatOf(data, size);
  if (found == StillFormat::kUnknown || (found != format && found != second))
    return -1;
  DecodedImage image;
  const StillOutcome whole = DecodeStill(
      data, size, [] { return false; }, &image);
  if (whole == StillOutcome::kStopped || whole == StillOutcome::kNotMine)
    std::abort();
  Check(whole, image);

  const unsigned stopAt = size ? data[size - 1] % 16 : 0;
  unsigned asked = 0;
  const StillOutcome stopped = DecodeStill(
      data, size, [&] { return asked++ >= stopAt; }, &image);
  if (stopped == StillOutcome::kDecoded && whole != StillOutcome::kDecoded)
    std::abort();  // the same bytes decode the same way
  Check(stopped, image);
  return 0;
}

}  // namespace stillfuzz
