// Each format's decoder, chosen by StillDecoder.cpp. Every one checks the header's size
// before any pixel memory, catches its allocation failures and leaves *image empty unless
// kDecoded.
#pragma once

#include <functional>

#include "image/still/StillDecoder.h"

StillOutcome DecodePng(const uint8_t *bytes, size_t size, const StopCheck &stop, DecodedImage *image);
// Gives the next length bytes of a PNG into to; false when there are none.
using PngRead = std::function<bool(uint8_t *to, size_t length)>;
// DecodePng of a PNG read through read, a piece at a time, rather than held whole.
StillOutcome DecodePngFrom(const PngRead &read, const StopCheck &stop, DecodedImage *image);
// Decodes a PNG of width x height pixels read through read in one pass into pixels (width *
// height * 4 bytes, as DecodePng gives them), memory the caller already holds: an
// animation's frame decoded straight into its canvas. False when it is damaged or of
// another size; pixels then hold what was decoded of it.
bool DecodePngInto(const PngRead &read, unsigned width, unsigned height, uint8_t *pixels);
StillOutcome DecodeJpeg(const uint8_t *bytes, size_t size, const StopCheck &stop, DecodedImage *image);
// The size a JPEG's markers up to its first scan tell, read as DecodeJpeg reads them; false
// when they do not read.
bool ReadJpegSize(const uint8_t *bytes, size_t size, unsigned *width, unsigned *height);
// BMP and TGA.
StillOutcome DecodeWithStb(const uint8_t *bytes, size_t size, const StopCheck &stop, DecodedImage *image);
// Whether stb_image's TGA reader takes a file of these bytes (TGA has no signature).
bool StbTakesAsTga(const uint8_t *bytes, size_t size);

// Whether a width and height from a header fit the host's textures.
inline bool StillSizeFits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxStillSide && height <= kMaxStillSide;
}

// Sizes image->pixels for width x height RGBA pixels; false, image left empty, when memory ran out.
bool AllocatePixels(unsigned width, unsigned height, DecodedImage *image);
// Takes the memory of width x height RGBA pixels without touching it, image->pixels left
// empty for AddRow: a file that claims a large picture and ends early costs only the rows it
// holds. False, image left empty, when memory ran out.
bool ReservePixels(unsigned width, unsigned height, DecodedImage *image);
// Adds the next count rows, zeroed, within the memory ReservePixels took; their bytes.
uint8_t *AddRows(DecodedImage *image, unsigned count);
inline uint8_t *AddRow(DecodedImage *image) {
  return AddRows(image, 1);
}
