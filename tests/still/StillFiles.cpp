/*
 * Builds small test images in memory and turns them into encoded files, both valid and
 * deliberately broken. Painters compute RGBA pixels, four bytes each with rows packed from the
 * top, and the encoders pass those to stb, libspng, libjpeg or the GIF writer, or write the
 * container bytes by hand. Other functions predict what a format leaves of a picture, such as
 * on-or-off alpha. Damaged files start, with one hand-written exception, as valid output from
 * these encoders, which is then cut short or patched at fixed header offsets. Results travel as
 * byte vectors, and only SaveFile touches the disk.
 */
#include "tests/still/StillFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

extern "C" {
#include <jpeglib.h>
}
#include <spng.h>

#include "tests/support/GifWriter.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace stillfiles {

namespace {

// Write callback for stb, which may deliver one file in many pieces, so each call adds to the end
// of the vector passed as context.
void Append(void *context, void *data, int size) {
  Bytes *bytes = static_cast<Bytes *>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

int Int(unsigned value) {
  return static_cast<int>(value);
}

// Low byte first, and bits above the sixteenth are dropped: 0x1234 becomes 34 12.
void Put16(Bytes &bytes, unsigned value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes &bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

// Overwrites four existing bytes rather than appending, so the caller must point at a field that
// lies wholly inside the buffer.
void PutLittle32(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Big-endian counterpart of PutLittle32, needed because PNG stores its integers high byte first.
void PutBig32(uint8_t *at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24), at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8), at[3] = static_cast<uint8_t>(value);
}

// Bitwise form of the CRC-32 that PNG uses. The inner mask is all ones when the low bit is set and
// zero otherwise, so the polynomial is applied without a branch.
uint32_t Crc32(const uint8_t *data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The offset of the first marker 0xFF kind in a JPEG; 0 when there is none.
size_t FindMarker(const Bytes &jpeg, uint8_t kind) {
  // Starts past the two-byte start marker, which is why 0 is free to mean "none". It compares
  // every byte pair and does not step by segment length.
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == kind)
      return i;
  }
  return 0;
}

// The offset of the first chunk of type in a PNG; 0 when there is none.
size_t FindChunk(const Bytes &png, const char *type) {
  // The first chunk follows the 8-byte signature. The bound guarantees that the length and type
  // can be read before they are used.
  for (size_t at = 8; at + 8 <= png.size();) {
    const uint32_t length = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0)
      return at;
    // Length, type and checksum take 12 bytes around the data. A header chunk at 8 with 13 data
    // bytes puts the next one at 8 + 12 + 13 = 33.
    at += 12 + size_t(length);
  }
  return 0;
}

// Keeps the leading fraction, rounded down: 101 bytes at 0.5 leave 50. The argument is a copy, so
// the caller's file stays whole.
Bytes Truncated(Bytes bytes, double keep) {
  bytes.resize(static_cast<size_t>(bytes.size() * keep));
  return bytes;
}

// Owns what libspng's encoder wrote.
Bytes SpngEncode(const spng_ihdr &header, const void *pixels, size_t size, const spng_plte *palette,
                 const spng_trns *alpha) {
  spng_ctx *context = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
  // The libspng setters take non-const pointers, so the const inputs are copied to locals first.
  spng_ihdr ihdr = header;
  spng_set_ihdr(context, &ihdr);
  if (palette) {
    spng_plte plte = *palette;
    spng_set_plte(context, &plte);
  }
  if (alpha) {
    spng_trns trns = *alpha;
    spng_set_trns(context, &trns);
  }
  Bytes bytes;
  // SPNG_FMT_PNG means the pixels already have the layout the header describes, so nothing is
  // converted. If encoding fails, the result is an empty vector.
  if (spng_encode_image(context, pixels, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
    size_t length = 0;
    int error = 0;
    // Fetching the buffer hands its ownership to the caller, so it is copied and then freed here;
    // freeing the context would not release it.
    void *buffer = spng_get_png_buffer(context, &length, &error);
    if (buffer) {
      bytes.assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + length);
      std::free(buffer);
    }
  }
  spng_ctx_free(context);
  return bytes;
}

// The compression and filter methods stay zero from the initialiser, the one value PNG defines for
// each.
spng_ihdr Header(const Picture &picture, uint8_t depth, uint8_t colour, uint8_t interlace) {
  spng_ihdr header = {};
  header.width = picture.width;
  header.height = picture.height;
  header.bit_depth = depth;
  header.color_type = colour;
  header.interlace_method = interlace;
  return header;
}

}  // namespace

// Channel values wrap modulo 256: red is 255 at x = 7 and 34 at x = 8. As 35 and 45 are odd, red
// and green together tell apart all pixels of a picture up to 256 by 256. At least one pixel is
// required, because the first alpha byte is written unconditionally.
Picture Gradient(unsigned width, unsigned height) {
  Picture picture{width, height, Bytes(size_t(width) * height * 4)};
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      uint8_t *pixel = &picture.pixels[(size_t(y) * width + x) * 4];
      pixel[0] = static_cast<uint8_t>(10 + 35 * x);
      pixel[1] = static_cast<uint8_t>(20 + 45 * y);
      pixel[2] = static_cast<uint8_t>(230 - 20 * x - 10 * y);
      pixel[3] = static_cast<uint8_t>((x * 37 + y * 71) % 256);
    }
  }
  picture.pixels[3] = 0;
  return picture;
}

// Alpha is every fourth byte starting at 3; the colours are left as they were, even under pixels
// that were transparent.
Picture Opaque(Picture picture) {
  for (size_t i = 3; i < picture.pixels.size(); i += 4)
    picture.pixels[i] = 255;
  return picture;
}

Picture Quadrants() {
  const uint8_t colours[4][3] = {{200, 10, 30}, {20, 180, 40}, {30, 60, 220}, {240, 240, 240}};
  Picture picture{32, 32, Bytes(32 * 32 * 4)};
  for (unsigned y = 0; y < 32; ++y) {
    for (unsigned x = 0; x < 32; ++x) {
      // Row half times two plus column half picks the colour: x = 20, y = 5 gives 0 * 2 + 1, the
      // green one at top right.
      const uint8_t *colour = colours[(y / 16) * 2 + x / 16];
      uint8_t *pixel = &picture.pixels[(y * 32 + x) * 4];
      pixel[0] = colour[0], pixel[1] = colour[1], pixel[2] = colour[2], pixel[3] = 255;
    }
  }
  return picture;
}

Picture Photo(unsigned width, unsigned height) {
  Picture picture{width, height, Bytes(size_t(width) * height * 4)};
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      // Position is scaled to 0..1, so the blend and the round shape stretch with the picture,
      // while the ripple below uses raw pixel coordinates and keeps its pitch at any size.
      const double u = double(x) / width, v = double(y) / height;
      // A sky-like blend, a lit round shape with a sharp rim, and fine ripples.
      double r = 40 + 150 * u + 30 * std::sin(7 * v), g = 70 + 110 * v, b = 200 - 120 * u * v;
      const double dx = u - 0.6, dy = v - 0.45;
      // 0.04 is a radius of 0.2 squared, measured in scaled coordinates, so the shape is an
      // ellipse when the picture is not square.
      if (dx * dx + dy * dy < 0.04) {
        r = 230 - 300 * (dx * dx + dy * dy), g = 90 + 80 * dy, b = 30;
      }
      const double ripple = 12 * std::sin(x * 0.9) * std::cos(y * 0.7);
      uint8_t *pixel = &picture.pixels[(size_t(y) * width + x) * 4];
      const double channels[3] = {r + ripple, g + ripple, b - ripple};
      // Clamping comes before the cast because red can fall to about 40 - 30 - 12 = -2 near the
      // left edge, which would otherwise wrap to a bright 254.
      for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, channels[c]))));
      pixel[3] = 255;
    }
  }
  return picture;
}

Bytes StbPng(const Picture &picture) {
  Bytes bytes;
  // The last argument is the row stride in bytes; rows are packed, so it is width times four.
  stbi_write_png_to_func(Append, &bytes, Int(picture.width), Int(picture.height), 4, picture.pixels.data(),
                         Int(picture.width * 4));
  return bytes;
}

// JPEG has no alpha channel, so only the colours of the four-byte pixels reach the file.
Bytes StbJpeg(const Picture &picture, int quality) {
  Bytes bytes;
  stbi_write_jpg_to_func(Append, &bytes, Int(picture.width), Int(picture.height), 4, picture.pixels.data(),
                         quality);
  return bytes;
}

Bytes StbBmp(const Picture &picture) {
  Bytes rgb;
  // Drops each alpha byte so that stb gets three components and writes a 24-bit file.
  for (size_t i = 0; i < picture.pixels.size(); i += 4)
    rgb.insert(rgb.end(), picture.pixels.begin() + i, picture.pixels.begin() + i + 3);
  Bytes bytes;
  stbi_write_bmp_to_func(Append, &bytes, Int(picture.width), Int(picture.height), 3, rgb.data());
  return bytes;
}

// Unlike StbBmp, passes the pixels on with their alpha, as four components.
Bytes StbBmp32(const Picture &picture) {
  Bytes bytes;
  stbi_write_bmp_to_func(Append, &bytes, Int(picture.width), Int(picture.height), 4, picture.pixels.data());
  return bytes;
}

Bytes StbTga(const Picture &picture, bool runLength) {
  // This switch is a global inside stb, private to this file's copy. It is set back to 1 after the
  // write so later TGA output is unaffected, and overlapping calls from several threads would
  // disturb each other.
  stbi_write_tga_with_rle = runLength ? 1 : 0;
  Bytes bytes;
  stbi_write_tga_to_func(Append, &bytes, Int(picture.width), Int(picture.height), 4, picture.pixels.data());
  stbi_write_tga_with_rle = 1;
  return bytes;
}

Bytes LibjpegJpeg(const Picture &picture, const JpegOptions &options) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard error manager exits the process on a fatal error, so the code after each call can
  // assume success.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer makes libjpeg allocate and grow the memory itself. The pointer and
  // size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = picture.width;
  info.image_height = picture.height;
  info.input_components = 4;
  // The colour space must be set before jpeg_set_defaults, which derives the file's own colour
  // space from it. JCS_EXT_RGBA is a libjpeg-turbo extension that skips the fourth byte.
  info.in_color_space = options.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  if (options.gray)
    jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  // Set after the colour space, since choosing one resets the sampling factors. The other
  // components stay at 1, so a value of 2 stores them at half resolution in both directions.
  info.comp_info[0].h_samp_factor = options.lumaSampling;
  info.comp_info[0].v_samp_factor = options.lumaSampling;
  info.arith_code = options.arithmetic ? TRUE : FALSE;
  // The scan script depends on the component count and colour space, so this must follow the
  // grayscale choice.
  if (options.progressive)
    jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // The library advances next_scanline itself as rows are accepted, which is what ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.At(0, info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The memory destination's buffer outlives the compressor and belongs to the caller, hence the
  // copy and the free.
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

// Gives the RGB look of CMYK samples stored inverted, where 255 means no ink: each colour is
// scaled by the fourth byte, and 255 there leaves it unchanged.
Picture CmykShown(Picture cmyk) {
  for (size_t i = 0; i < cmyk.pixels.size(); i += 4) {
    uint8_t *p = &cmyk.pixels[i];
    for (int c = 0; c < 3; ++c) {
      // Divides by 255 with rounding, using only shifts: 200 * 128 + 128 = 25728, plus 100 is
      // 25828, and shifted by 8 gives 100, matching 25600 / 255 = 100.4.
      const unsigned t = p[c] * p[3] + 128u;
      p[c] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
    }
    p[3] = 255;
  }
  return cmyk;
}

// Interlace method 1 is Adam7. The pixels go in as ordinary rows and libspng splits them into
// passes.
Bytes SpngInterlaced(const Picture &picture) {
  return SpngEncode(Header(picture, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 1), picture.pixels.data(),
                    picture.pixels.size(), nullptr, nullptr);
}

Bytes Spng16(const Picture &picture) {
  Bytes samples;
  // libspng takes 16-bit samples in the machine's order (little-endian here).
  for (uint8_t value : picture.pixels) {
    // The low byte comes first and differs from the high one, so a reader that keeps the wrong
    // half shows wrong colours. A value of 0xFF becomes 0xFFA5, whose high byte is still the
    // original.
    samples.push_back(value ^ 0x5A);
    samples.push_back(value);
  }
  return SpngEncode(Header(picture, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0), samples.data(), samples.size(),
                    nullptr, nullptr);
}

// Gives each distinct RGBA value an index in order of first appearance, with its alpha in a
// parallel table. The picture may hold at most 256 distinct values, as an index is one byte.
Bytes SpngPalette(const Picture &picture) {
  spng_plte palette = {};
  spng_trns alpha = {};
  std::map<uint32_t, uint8_t> entries;
  Bytes indices;
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    const uint8_t *p = &picture.pixels[i];
    const uint32_t key = uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    auto found = entries.find(key);
    if (found == entries.end()) {
      const uint8_t index = static_cast<uint8_t>(entries.size());
      found = entries.emplace(key, index).first;
      palette.entries[index] = {p[0], p[1], p[2], 0};
      alpha.type3_alpha[index] = p[3];
    }
    indices.push_back(found->second);
  }
  palette.n_entries = uint32_t(entries.size());
  alpha.n_type3_entries = uint32_t(entries.size());
  return SpngEncode(Header(picture, 8, SPNG_COLOR_TYPE_INDEXED, 0), indices.data(), indices.size(), &palette,
                    &alpha);
}

// Each pixel with non-zero alpha gets its own palette entry, even when colours repeat. With entry
// 0 reserved for transparency, at most 255 such pixels fit.
Bytes OneFrameGif(const Picture &picture) {
  gifwriter::Image image;
  image.width = static_cast<uint16_t>(picture.width);
  image.height = static_cast<uint16_t>(picture.height);
  image.compressed = true;
  image.palette = {0x000000};
  gifwriter::Frame frame = gifwriter::SolidFrame(0, 0, image.width, image.height, 0);
  frame.control = true;
  frame.transparentIndex = 0;
  for (unsigned y = 0; y < picture.height; ++y) {
    for (unsigned x = 0; x < picture.width; ++x) {
      const uint8_t *pixel = picture.At(x, y);
      if (pixel[3] == 0)
        continue;
      // The size is read before the push, so it is the index of the entry about to be added: 1 for
      // the first visible pixel.
      frame.indices[y * picture.width + x] = static_cast<uint8_t>(image.palette.size());
      image.palette.push_back(static_cast<uint32_t>(pixel[0]) << 16 | pixel[1] << 8 | pixel[2]);
    }
  }
  image.frames.push_back(frame);
  return gifwriter::Encode(image);
}

// Predicts how OneFrameGif's alpha comes back: just 0 stays transparent, so even an alpha of 1
// turns into 255.
Picture GifPicture(Picture picture) {
  for (size_t i = 3; i < picture.pixels.size(); i += 4)
    picture.pixels[i] = picture.pixels[i] == 0 ? 0 : 255;
  return picture;
}

// An uncompressed little-endian TIFF of 8-bit RGBA with unassociated alpha, in one strip.
Bytes Tiff(const Picture &picture) {
  const unsigned kEntries = 11;
  // Header, entry count, entries and next-directory offset come first: 8 + 2 + 132 + 4 = 146. The
  // four 16-bit depths take 8 bytes, so pixels start at 154.
  const uint32_t bitsOffset = 8 + 2 + kEntries * 12 + 4;
  const uint32_t pixelsOffset = bitsOffset + 8;
  Bytes bytes = {'I', 'I'};
  Put16(bytes, 42);
  Put32(bytes, 8);
  Put16(bytes, kEntries);
  // Each row is tag, type (3 is 16-bit, 4 is 32-bit), count and value, and TIFF wants the tags
  // ascending. Short values can be written as 32 bits because little-endian order puts their low
  // half first. The four depths do not fit in the value field, so that entry holds an offset.
  const uint32_t entries[kEntries][4] = {
      {256, 3, 1, picture.width},
      {257, 3, 1, picture.height},
      {258, 3, 4, bitsOffset},
      {259, 3, 1, 1},
      {262, 3, 1, 2},
      {273, 4, 1, pixelsOffset},
      {277, 3, 1, 4},
      {278, 3, 1, picture.height},
      {279, 4, 1, uint32_t(picture.pixels.size())},
      {284, 3, 1, 1},
      {338, 3, 1, 2},
  };
  for (const auto &entry : entries) {
    Put16(bytes, entry[0]);
    Put16(bytes, entry[1]);
    Put32(bytes, entry[2]);
    Put32(bytes, entry[3]);
  }
  // Zero marks the end of the directory list.
  Put32(bytes, 0);
  for (int i = 0; i < 4; ++i)
    Put16(bytes, 8);
  bytes.insert(bytes.end(), picture.pixels.begin(), picture.pixels.end());
  return bytes;
}

// An icon holding one image stored as PNG.
Bytes Ico(const Picture &picture) {
  const Bytes png = StbPng(picture);
  Bytes bytes;
  Put16(bytes, 0);
  Put16(bytes, 1);
  Put16(bytes, 1);
  // The size fields are single bytes, so 256 is stored as 0, which is how the icon format spells
  // 256.
  bytes.push_back(static_cast<uint8_t>(picture.width));
  bytes.push_back(static_cast<uint8_t>(picture.height));
  bytes.push_back(0);
  bytes.push_back(0);
  Put16(bytes, 1);
  Put16(bytes, 32);
  Put32(bytes, static_cast<uint32_t>(png.size()));
  // The image data begins after the 6-byte file header and one 16-byte directory entry.
  Put32(bytes, 22);
  bytes.insert(bytes.end(), png.begin(), png.end());
  return bytes;
}

Bytes PngClaiming(uint32_t width, uint32_t height) {
  Bytes bytes = StbPng(Gradient(1, 1));
  // Signature (8), then the header chunk: length (4), "IHDR", width, height, ...
  PutBig32(&bytes[16], width);
  PutBig32(&bytes[20], height);
  // The checksum covers the type and the 13 header bytes, 17 in all from offset 12. Without this
  // update a reader could reject the file for its checksum before looking at the size.
  PutBig32(&bytes[29], Crc32(&bytes[12], 17));
  return bytes;
}

Bytes JpegClaiming(uint16_t width, uint16_t height) {
  Bytes bytes = StbJpeg(Quadrants(), 90);
  // The frame header: marker (2), length (2), precision (1), height (2), width (2).
  const size_t frame = FindMarker(bytes, 0xC0);
  // JPEG headers carry no checksum, so patching the size is enough; the scan data still describes
  // 32 by 32 pixels.
  bytes[frame + 5] = uint8_t(height >> 8), bytes[frame + 6] = uint8_t(height);
  bytes[frame + 7] = uint8_t(width >> 8), bytes[frame + 8] = uint8_t(width);
  return bytes;
}

// Entries carry a builder function instead of bytes, so a file is encoded only when its builder is
// called.
std::vector<Damaged> DamagedFiles() {
  return {
      {"truncated.png", [] { return Truncated(StbPng(Gradient(64, 64)), 0.5); }, true},
      {"header_only.png",
       [] {
         // Signature and header chunk, no pixel data.
         const Bytes png = StbPng(Gradient(64, 64));
         // The 8-byte signature plus a 25-byte header chunk make 33.
         return Bytes(png.begin(), png.begin() + 33);
       },
       true},
      {"bad_crc.png",
       [] {
         Bytes png = StbPng(Gradient(64, 64));
         // Skips the chunk's 8 bytes of length and type to flip bits in its data, leaving the
         // stored checksum stale.
         png[FindChunk(png, "IDAT") + 20] ^= 0x55;
         return png;
       },
       true},
      {"claims_40000x40000.png", [] { return PngClaiming(40000, 40000); }, true},
      {"claims_65500x65500.png", [] { return PngClaiming(65500, 65500); }, true},
      {"claims_16385x1.png", [] { return PngClaiming(16385, 1); }, true},
      {"short_of_16000x16000.png", [] { return PngClaiming(16000, 16000); }, true},
      {"claims_0x1.png", [] { return PngClaiming(0, 1); }, true},
      {"truncated.jpg", [] { return Truncated(StbJpeg(Photo(64, 64), 90), 0.6); }, true},
      {"claims_40000x40000.jpg", [] { return JpegClaiming(40000, 40000); }, true},
      {"claims_65500x65500.jpg", [] { return JpegClaiming(65500, 65500); }, true},
      {"claims_16385x1.jpg", [] { return JpegClaiming(16385, 1); }, true},
      {"short_of_16000x16000.jpg", [] { return JpegClaiming(16000, 16000); }, true},
      {"bad_huffman_table.jpg",
       [] {
         // Every code length's count 0xFF: more codes than a table holds.
         Bytes jpeg = StbJpeg(Quadrants(), 90);
         const size_t table = FindMarker(jpeg, 0xC4);
         // The 16 counts follow the marker, the length and the table id, 2 + 2 + 1 bytes.
         std::memset(&jpeg[table + 5], 0xFF, 16);
         return jpeg;
       },
       true},
      {"no_scan.jpg",
       [] {
         // The tables and frame header, then the end marker where the scan would start.
         Bytes jpeg = StbJpeg(Quadrants(), 90);
         jpeg.resize(FindMarker(jpeg, 0xDA));
         jpeg.push_back(0xFF);
         jpeg.push_back(0xD9);
         return jpeg;
       },
       true},
      {"bad_bits.bmp",
       [] {
         Bytes bmp = StbBmp(Gradient(8, 8));
         bmp[28] = 7;  // bits a pixel
         return bmp;
       },
       true},
      {"claims_40000x40000.bmp",
       [] {
         Bytes bmp = StbBmp(Gradient(8, 8));
         // Width and height sit at 18 and 22. At three bytes a pixel this claims 4.8 billion
         // bytes, more than 32 bits can count, while the 16000 case claims 768 million, which
         // fits.
         PutLittle32(&bmp[18], 40000);
         PutLittle32(&bmp[22], 40000);
         return bmp;
       },
       true},
      {"claims_16000x16000.bmp",
       [] {
         Bytes bmp = StbBmp(Gradient(8, 8));
         PutLittle32(&bmp[18], 16000);
         PutLittle32(&bmp[22], 16000);
         return bmp;
       },
       true},
      {"truncated.bmp", [] { return Truncated(StbBmp(Gradient(64, 64)), 0.5); }, true},
      {"bad_bits.tga",
       [] {
         Bytes tga = StbTga(Gradient(8, 8), false);
         tga[16] = 13;  // bits a pixel
         return tga;
       },
       false},
      {"claims_65535x65535.tga",
       [] {
         Bytes tga = StbTga(Gradient(8, 8), false);
         // Width is at 12 and height at 14, both 16-bit, so this is the largest size the format
         // can state.
         tga[12] = tga[13] = tga[14] = tga[15] = 0xFF;
         return tga;
       },
       true},
      {"claims_16000x16000.tga",
       [] {
         Bytes tga = StbTga(Gradient(8, 8), true);
         // 0x3E80 is 16000, low byte first. With run-length coding, the expected data size does
         // not follow from the dimensions alone.
         tga[12] = 0x80, tga[13] = 0x3E, tga[14] = 0x80, tga[15] = 0x3E;
         return tga;
       },
       true},
      {"truncated.tga", [] { return Truncated(StbTga(Gradient(64, 64), false), 0.5); }, true},
      // 17 bytes, one short of a header, read as claiming 16384x11468 run-length pixels.
      {"short_header.tga",
       [] {
         // Bytes 12 to 15 hold 0x4000 and 0x2CCC, the claimed size; the eighteenth header byte is
         // absent.
         return Bytes{0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D,
                      0xD0, 0x00, 0x00, 0x00, 0x40, 0xCC, 0x2C, 0x08};
       },
       true},
      {"short_header.bmp",
       [] {
         const Bytes bmp = StbBmp(Gradient(64, 64));
         // 24 bytes end halfway through the height field, which starts at 22.
         return Bytes(bmp.begin(), bmp.begin() + 24);
       },
       true},
  };
}

// GoogleTest finds this overload by argument type and prints the name for a parameter instead of
// its raw bytes.
void PrintTo(const Damaged &damaged, std::ostream *out) {
  *out << damaged.name;
}

// The path is taken as UTF-8 and an existing file is replaced. Flushing before the check brings
// out errors still held in the buffer, and a failed open also returns false.
bool SaveFile(const std::string &path, const Bytes &bytes) {
  std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace stillfiles
