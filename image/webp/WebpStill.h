// A WebP of one picture and no animation, decoded by libwebp's still decoder straight into
// the module's pixels: the animation decoder would compose it on a canvas of its own first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/still/DecodedImage.h"

// The canvas of a still WebP, as libwebp's demuxer reads the file.
struct WebpStillSize {
  unsigned width = 0;
  unsigned height = 0;
};

// Whether bytes hold a WebP whose structure reads, of one frame and no animation, and its
// size in *still. False for any other: an animation, damaged or no WebP.
bool ReadWebpStill(const uint8_t *bytes, size_t size, WebpStillSize *still);

// Decodes that picture of still's size into *image; false, image left empty, when it does
// not decode or memory ran out.
bool DecodeWebpStill(const uint8_t *bytes, size_t size, WebpStillSize still, DecodedImage *image);
