// Picture files for the still decoders' tests, written by encoders other than the decoders
// under test (stb_image_write, libjpeg's compressor, libspng's encoder, our GIF writer), and
// the damaged files every decoder must refuse without crashing or taking their claimed memory.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace stillfiles {

using Bytes = std::vector<uint8_t>;

// RGBA pixels, rows top to bottom.
struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  Bytes pixels;

  const uint8_t *At(unsigned x, unsigned y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// Every pixel different, alpha from transparent to opaque with half-transparent ones; an odd
// width so that rows of 3-byte pixels are padded in a BMP. The top left corner is fully
// transparent with its colour kept.
Picture Gradient(unsigned width = 7, unsigned height = 5);
// The same picture made opaque.
Picture Opaque(Picture picture);
// Four flat quadrants of 16 pixels a side, which JPEG keeps nearly exact.
Picture Quadrants();
// A photograph's kind of content: smooth noise-free gradients with fine detail and sharp
// colour edges across them; opaque.
Picture Photo(unsigned width, unsigned height);

// stb_image_write's files.
Bytes StbPng(const Picture &picture);
Bytes StbJpeg(const Picture &picture, int quality);  // 4:2:0 at 90 and below, 4:4:4 above
Bytes StbBmp(const Picture &picture);                // 24 bits: the alpha is dropped
Bytes StbBmp32(const Picture &picture);              // 32 bits with the alpha
Bytes StbTga(const Picture &picture, bool runLength);

// libjpeg's compressor (libjpeg-turbo).
struct JpegOptions {
  int quality = 90;
  int lumaSampling = 2;  // 2: chroma halved both ways (4:2:0); 1: 4:4:4
  bool progressive = false;
  bool arithmetic = false;
  bool gray = false;
  bool cmyk = false;  // the picture's four bytes are C, M, Y and K, stored as Adobe does
};
Bytes LibjpegJpeg(const Picture &picture, const JpegOptions &options);

// How the host's loader shows a CMYK picture of these bytes: each colour times black.
Picture CmykShown(Picture cmyk);

// libspng's encoder.
Bytes SpngInterlaced(const Picture &picture);  // RGBA, Adam7
Bytes Spng16(const Picture &picture);          // RGBA of 16 bits, each sample v * 256 + (v ^ 0x5A)
Bytes SpngPalette(const Picture &picture);     // indexed, alpha in tRNS; at most 256 colours

// Our GIF writer: one frame, every pixel its own colour table entry, alpha 0 transparent.
Bytes OneFrameGif(const Picture &picture);
// The GIF's picture: opaque but where the alpha is 0.
Picture GifPicture(Picture picture);

// Formats no decoder here takes.
Bytes Tiff(const Picture &picture);
Bytes Ico(const Picture &picture);

// ---- damaged files ----

// A valid PNG of one pixel whose header claims width x height, its checksum made right.
Bytes PngClaiming(uint32_t width, uint32_t height);
// A JPEG of 16x16 whose frame header claims width x height.
Bytes JpegClaiming(uint16_t width, uint16_t height);

struct Damaged {
  const char *name;  // also the file's name, with its format's extension
  std::function<Bytes()> file;
  bool ours;  // a decoder here takes it as its format (and refuses it); else the host's loader tries
};
// Truncated, huge claimed sizes, bad checksums, bad Huffman tables, bad BMP and TGA headers.
std::vector<Damaged> DamagedFiles();
// Prints a case by its name (its fields hold padding).
void PrintTo(const Damaged &damaged, std::ostream *out);

// Writes bytes as the whole of the file at path (UTF-8).
bool SaveFile(const std::string &path, const Bytes &bytes);

}  // namespace stillfiles
