// Photographic benchmark pictures at broadcast sizes: PNGs and looping LZW GIFs of a
// moving plasma with noise, written once per process into the picture folder, each with
// what tells its frames apart when a texture shows one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/OBSApi.h"

namespace bench {

// The colours of a picture at a few fixed places: enough to tell its frames apart.
constexpr int kSignatureSamples = 32;
using Signature = std::array<uint8_t, 3 * kSignatureSamples>;

// One picture file: its size and the signature of each of its frames (one for a still).
struct Picture {
  std::wstring path;
  int width = 0;
  int height = 0;
  std::vector<Signature> frames;

  // The frame of this picture that texture holds; -1 for none of them or no texture.
  int FrameShownBy(const Texture *texture) const;
};

// Two pictures of one kind and size that differ in every frame: commands alternate
// between them, so that each one changes the picture.
struct PicturePair {
  Picture first;
  Picture second;
};

// Two width by height PNGs written by stb_image_write (RGB, as a camera's picture is).
const PicturePair &PngPair(int width, int height);
// Two width by height GIFs of frames frames at 4 hundredths each, looping forever, 64
// colours dithered; the second has colours none of the first's frames has.
const PicturePair &GifPair(int width, int height, int frames);
// A width by height animated WebP (lossy, quality 75, as chat platforms serve them) and an
// animated PNG of frames frames of the moving plasma at 4 hundredths each, looping forever;
// the signatures are of the frames as decoded.
const Picture &WebpPlasma(int width, int height, int frames);
const Picture &ApngPlasma(int width, int height, int frames);
// Frame frame of ApngPlasma as a still PNG of its own, compressed as the APNG stores it.
std::vector<uint8_t> ApngPlasmaFramePng(int width, int height, int frame);

}  // namespace bench
