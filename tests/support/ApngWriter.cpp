/*
 * Builds a PNG or APNG in two stages. Chunks turns an Image into an ordered list of chunks: Header
 * and FrameControl fill the fixed fields, while Compress lays out rows through Rows or
 * InterlacedRows and deflates them. Serialise then adds the signature, lengths and checksums.
 * Because checksums are computed only in that second stage, a chunk edited between the two still
 * gets a matching CRC, whereas damage to a CRC has to be done on the serialised bytes.
 */
#include "tests/support/ApngWriter.h"

#include <zlib.h>

#include <cstdio>

namespace apngwriter {

namespace {

void Append32(std::vector<uint8_t> &out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(uint8_t(value >> shift));
}

void Append16(std::vector<uint8_t> &out, uint16_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

// Palette indices and grey both take one sample per pixel, and any unlisted colour type is counted
// the same way.
unsigned Channels(uint8_t colourType) {
  switch (colourType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// The rows, each after a filter byte of 0.
std::vector<uint8_t> Rows(const Image &image, uint32_t width, uint32_t height,
                          const std::vector<uint8_t> &samples) {
  const size_t rowBytes = RowBytes(image, width);
  std::vector<uint8_t> raw;
  // Each row costs one byte more than its samples, for the filter byte.
  raw.reserve((rowBytes + 1) * height);
  for (uint32_t row = 0; row < height; ++row) {
    raw.push_back(0);
    for (size_t i = 0; i < rowBytes; ++i) {
      const size_t at = row * rowBytes + i;
      // Samples may be shorter than the picture: the rest is filled with zeros, so a frame with no
      // samples at all still gives rows of full length.
      raw.push_back(at < samples.size() ? samples[at] : 0);
    }
  }
  return raw;
}

// The seven Adam7 passes in turn, each the rows of its own smaller picture; a pass with no
// pixel has no rows.
std::vector<uint8_t> InterlacedRows(const Image &image, uint32_t width, uint32_t height,
                                    const std::vector<uint8_t> &samples) {
  struct Pass {
    uint32_t row, column, rowStep, columnStep;
  };
  // Start row, start column, row step and column step of each pass, in the order in which Adam7
  // stores them.
  static constexpr Pass kPasses[] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                     {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
  // A whole number of bytes per pixel is needed to pick out single pixels. At a depth of 1 this
  // would round up to 1 byte and address the wrong samples.
  const size_t pixelBytes = RowBytes(image, 1);
  const size_t rowBytes = RowBytes(image, width);
  std::vector<uint8_t> raw;
  for (const Pass &pass : kPasses) {
    for (uint32_t row = pass.row; row < height; row += pass.rowStep) {
      // This must come before the filter byte, since a pass without columns contributes nothing.
      // With a width of 1, the passes starting at columns 4, 2 and 1 are left out entirely.
      if (pass.column >= width)
        break;
      raw.push_back(0);
      for (uint32_t column = pass.column; column < width; column += pass.columnStep) {
        for (size_t i = 0; i < pixelBytes; ++i) {
          const size_t at = row * rowBytes + column * pixelBytes + i;
          raw.push_back(at < samples.size() ? samples[at] : 0);
        }
      }
    }
  }
  return raw;
}

// The zlib stream of the rows.
std::vector<uint8_t> Compress(const Image &image, uint32_t width, uint32_t height,
                              const std::vector<uint8_t> &samples) {
  const std::vector<uint8_t> raw =
      image.interlaced ? InterlacedRows(image, width, height, samples) : Rows(image, width, height, samples);
  // length goes in as the room available and comes back as the bytes used, so out is cut to it
  // afterwards.
  uLongf length = compressBound(uLong(raw.size()));
  std::vector<uint8_t> out(length);
  compress2(out.data(), &length, raw.data(), uLong(raw.size()), 6);
  out.resize(length);
  return out;
}

std::vector<uint8_t> Header(const Image &image) {
  std::vector<uint8_t> data;
  Append32(data, image.width);
  Append32(data, image.height);
  data.push_back(image.bitDepth);
  data.push_back(image.colourType);
  // Compression method 0 and filter method 0, the values PNG defines for deflate and its standard
  // filters.
  data.push_back(0);
  data.push_back(0);
  data.push_back(image.interlaced ? 1 : 0);
  return data;
}

std::vector<uint8_t> FrameControl(uint32_t sequence, const Frame &frame) {
  std::vector<uint8_t> data;
  Append32(data, sequence);
  Append32(data, frame.width);
  Append32(data, frame.height);
  Append32(data, frame.x);
  Append32(data, frame.y);
  Append16(data, frame.delayNumerator);
  Append16(data, frame.delayDenominator);
  data.push_back(frame.dispose);
  data.push_back(frame.blend);
  return data;
}

}  // namespace

size_t RowBytes(const Image &image, uint32_t width) {
  // Bits are rounded up to whole bytes: 9 grey pixels of 1 bit give (9 + 7) / 8 = 2 bytes, 7 RGB
  // pixels of 8 bits give (168 + 7) / 8 = 21.
  return (size_t(width) * Channels(image.colourType) * image.bitDepth + 7) / 8;
}

std::vector<Chunk> Chunks(const Image &image) {
  std::vector<Chunk> chunks;
  chunks.push_back({"IHDR", Header(image)});
  if (!image.still) {
    std::vector<uint8_t> control;
    // Counts only the entries of frames; a default image outside the animation is not among them.
    Append32(control, uint32_t(image.frames.size()));
    Append32(control, image.plays);
    chunks.push_back({"acTL", control});
  }
  if (!image.palette.empty())
    chunks.push_back({"PLTE", image.palette});
  if (!image.transparency.empty())
    chunks.push_back({"tRNS", image.transparency});

  // fcTL and fdAT draw from one counter. Three frames with the first as default image give fcTL 0,
  // IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
  uint32_t sequence = 0;
  size_t next = 0;
  if (image.defaultIsFrame && !image.frames.empty()) {
    const Frame &first = image.frames.front();
    if (!image.still)
      chunks.push_back({"fcTL", FrameControl(sequence++, first)});
    // The rows follow the frame's own size rather than the image's, so a test that makes the two
    // differ gets a mismatching IDAT.
    chunks.push_back({"IDAT", Compress(image, first.width, first.height, first.samples)});
    next = 1;
  } else {
    chunks.push_back({"IDAT", Compress(image, image.width, image.height, image.defaultSamples)});
  }
  for (; !image.still && next < image.frames.size(); ++next) {
    const Frame &frame = image.frames[next];
    chunks.push_back({"fcTL", FrameControl(sequence++, frame)});
    std::vector<uint8_t> data;
    // The sequence number leads the fdAT data; the zlib stream follows it.
    Append32(data, sequence++);
    const std::vector<uint8_t> compressed = Compress(image, frame.width, frame.height, frame.samples);
    data.insert(data.end(), compressed.begin(), compressed.end());
    chunks.push_back({"fdAT", data});
  }
  chunks.push_back({"IEND", {}});
  return chunks;
}

std::vector<uint8_t> Serialise(const std::vector<Chunk> &chunks) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Chunk &chunk : chunks) {
    Append32(out, uint32_t(chunk.data.size()));
    const size_t typeAt = out.size();
    // Reads exactly four characters, so a type must have at least that many.
    out.insert(out.end(), chunk.type.begin(), chunk.type.begin() + 4);
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    // The CRC covers the type and the data but not the length, hence the start at typeAt.
    Append32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(out.size() - typeAt))));
  }
  return out;
}

Frame SolidFrame(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t rgba) {
  Frame frame;
  frame.x = x;
  frame.y = y;
  frame.width = width;
  frame.height = height;
  // The top byte is red and the lowest alpha: 0xFF000080 becomes FF 00 00 80, a half-transparent
  // red.
  for (size_t i = 0; i < size_t(width) * height; ++i)
    for (int shift = 24; shift >= 0; shift -= 8)
      frame.samples.push_back(uint8_t(rgba >> shift));
  return frame;
}

// Overwrites four existing bytes without growing data, so at + 4 must not exceed its size.
void Put32(std::vector<uint8_t> &data, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    data[at + i] = uint8_t(value >> (24 - 8 * i));
}

}  // namespace apngwriter
