#include "tests/still/HeaderAgreement.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "hostlib/HostLib.h"
#include "image/animation/Animation.h"
#include "image/gif/GifAnimation.h"
#include "image/header/PictureHeader.h"
#include "image/header/StbJpegWalk.h"
#include "image/header/StbPnmCheck.h"
#include "image/memory/FileBytes.h"
#include "image/still/StillDecoder.h"
#include "image/webp/WebpAnimation.h"

// A copy of stb_image of this file's own, for the size the host's loader reads first.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_THREAD_LOCALS
#define STBI_NO_FAILURE_STRINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace headeragreement {

namespace {

class QuietLog : public AnimationLog {
public:
  void Warning(const std::wstring &) override {}
  void Line(const std::wstring &) override {}
};

// A way a header is read: the extension that chooses it and its decoder's largest side.
struct Way {
  const char *extension;
  unsigned side;
};
const Way kWays[] = {{".gif", kMaxAnimationSide}, {".webp", kMaxAnimationSide}, {".png", kMaxStillSide}};

// A picture of more than a million pixels takes too long to decode for every input; its
// header is still checked.
constexpr uint64_t kLargestDecoded = 1024u * 1024u;

std::filesystem::path PathOf(const std::filesystem::path &base, const Way &way) {
  return std::filesystem::path(base.string() + way.extension);
}

// data, then filler copies of its last byte; false when not written whole.
bool Save(const std::filesystem::path &path, const uint8_t *data, size_t size, size_t filler) {
  FILE *out = std::fopen(path.string().c_str(), "wb");
  if (!out)
    return false;
  bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  static std::vector<uint8_t> run;
  if (written && filler > 0) {
    run.assign(filler, data[size - 1]);
    written = std::fwrite(run.data(), 1, run.size(), out) == run.size();
  }
  return std::fclose(out) == 0 && written;
}

std::string SizeText(unsigned width, unsigned height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// The header's size, and the bytes the host's file reader gave for it.
struct Header {
  bool read = false;
  PictureSize size;
  uint64_t taken = 0;
};
Header ReadHeader(const std::filesystem::path &path) {
  Header header;
  const uint64_t before = hostlib::FileBytesRead();
  header.read = ReadPictureSize(path.wstring().c_str(), &header.size);
  header.taken = hostlib::FileBytesRead() - before;
  return header;
}

// Within the byte limit, and no size or one the decoder takes.
std::string CheckBounds(const Header &header, const Way &way, const char *what) {
  const std::string name = std::string(what) + way.extension;
  if (header.taken > kMaxHeaderBytes)
    return name + ": " + std::to_string(header.taken) + " bytes read";
  if (!header.read && (header.size.width != 0 || header.size.height != 0))
    return name + ": no size read but " + SizeText(header.size.width, header.size.height) + " given";
  if (header.read && (header.size.width == 0 || header.size.height == 0 || header.size.width > way.side ||
                      header.size.height > way.side))
    return name + ": " + SizeText(header.size.width, header.size.height) + " is beyond the decoder's sides";
  return std::string();
}

std::string Disagree(const Way &way, const char *decoder, unsigned width, unsigned height,
                     const Header &header) {
  return std::string("input") + way.extension + ": " + decoder + " gives " + SizeText(width, height) +
         ", the header " + (header.read ? SizeText(header.size.width, header.size.height) : "no size");
}

bool ReadWhole(const std::filesystem::path &path, uint64_t maxSize, FileBytes *bytes) {
  return FileReader(RunsOn::kWorker, Heap::kRuntime).Read(path.wstring().c_str(), maxSize, bytes) ==
         FileRead::kRead;
}

// An animated GIF shows at the GIF decoder's size, which covers every frame; the header
// reads the screen and the first frame only, which a later frame grows beyond in damaged
// files alone. A GIF of one frame shows at that size when its frame decodes; one with no
// frame, or whose frame does not, goes to the host's loader, where the header's size counts
// as a damaged file's.
std::string AgreeWithGif(const std::filesystem::path &path, const Way &way, const Header &header) {
  FileBytes bytes;
  if (!ReadWhole(path, kMaxGifFileSize, &bytes))
    return "input.gif: not read";
  GifAnimation gif(Heap::kRuntime);
  QuietLog log;
  if (gif.Open(std::move(bytes), path.wstring().c_str(), log) == AnimationOutcome::kFailed)
    return std::string();
  const unsigned width = gif.Width(), height = gif.Height(), frames = gif.FrameCount();
  const bool shown =
      frames > 1 || (frames == 1 && uint64_t(width) * height <= kLargestDecoded && gif.DecodeFrame(0));
  gif.Release();
  if (!shown)
    return std::string();
  if (!header.read || header.size.width > width || header.size.height > height ||
      (frames == 1 && (header.size.width != width || header.size.height != height)))
    return Disagree(way, "the GIF decoder", width, height, header);
  return std::string();
}

std::string AgreeWithWebp(const std::filesystem::path &path, const Way &way, const Header &header) {
  FileBytes bytes;
  if (!ReadWhole(path, kMaxWebpFileSize, &bytes))
    return "input.webp: not read";
  WebpAnimation webp;
  QuietLog log;
  if (webp.Open(std::move(bytes), path.wstring().c_str(), log) == AnimationOutcome::kFailed)
    return std::string();
  const unsigned width = webp.Width(), height = webp.Height();
  webp.Release();
  if (!header.read || header.size.width != width || header.size.height != height)
    return Disagree(way, "the WebP decoder", width, height, header);
  return std::string();
}

uint32_t Big32(const uint8_t *at) {
  return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// Whether decoding the still picture would take more than kLargestDecoded pixels' memory,
// by the header read or, for a PNG, by its header chunk.
bool LargeStill(const uint8_t *data, size_t size, const Header &header) {
  if (header.read)
    return uint64_t(header.size.width) * header.size.height > kLargestDecoded;
  return StillFormatOf(data, size) == StillFormat::kPng && size >= 24 &&
         uint64_t(Big32(data + 16)) * Big32(data + 20) > kLargestDecoded;
}

// The still decoders show a picture they decode; one they do not is the host's loader's,
// which shows it at the size its header reading gives (or the error texture, when its
// pixels are damaged, where the header's size counts).
std::string AgreeWithStill(const uint8_t *data, size_t size, const Way &way, const Header &header) {
  if (!LargeStill(data, size, header)) {
    DecodedImage image;
    if (DecodeStill(
            data, size, [] { return false; }, &image) == StillOutcome::kDecoded) {
      if (!header.read || header.size.width != image.width || header.size.height != image.height)
        return Disagree(way, "the still decoder", image.width, image.height, header);
      return std::string();
    }
  }
  int width = 0, height = 0, channels = 0;
  // A file this stb_image must not read is one the host's loader (a later one) refuses.
  if (size > 0x7FFFFFFF || !StbJpegWalk(data, size).TablesFit() || !StbPnmNumbersFit(data, size) ||
      !stbi_info_from_memory(data, int(size), &width, &height, &channels) || width <= 0 || height <= 0 ||
      unsigned(width) > kMaxStillSide || unsigned(height) > kMaxStillSide)
    return std::string();
  if (!header.read || header.size.width != unsigned(width) || header.size.height != unsigned(height))
    return Disagree(way, "the host's loader", unsigned(width), unsigned(height), header);
  return std::string();
}

std::string Agree(const uint8_t *data, size_t size, const std::filesystem::path &path, const Way &way,
                  const Header &header) {
  if (way.side == kMaxStillSide)
    return AgreeWithStill(data, size, way, header);
  if (std::string(way.extension) == ".gif")
    return AgreeWithGif(path, way, header);
  return AgreeWithWebp(path, way, header);
}

}  // namespace

std::string Check(const uint8_t *data, size_t size, const std::filesystem::path &base) {
  // Stretched under one way for three inputs in eight, by the input's size: a megabyte
  // written and read for every way would slow each input tenfold.
  const size_t stretched = size % 8;
  for (size_t index = 0; index < sizeof kWays / sizeof kWays[0]; ++index) {
    const Way &way = kWays[index];
    const std::filesystem::path path = PathOf(base, way);
    if (!Save(path, data, size, 0))
      return std::string("input") + way.extension + ": not written";
    const Header header = ReadHeader(path);
    std::string failure = CheckBounds(header, way, "input");
    if (failure.empty() && size > 0 && size <= kMaxHeaderBytes)
      failure = Agree(data, size, path, way, header);
    // A reader that took the whole file and found no size might have read on: past the limit.
    if (failure.empty() && index == stretched && !header.read && size > 0 && header.taken >= size) {
      if (!Save(path, data, size, size_t(kMaxHeaderBytes)))
        return std::string("stretched") + way.extension + ": not written";
      failure = CheckBounds(ReadHeader(path), way, "stretched");
    }
    if (!failure.empty())
      return failure;
  }
  return std::string();
}

void Remove(const std::filesystem::path &base) {
  for (const Way &way : kWays) {
    std::error_code error;
    std::filesystem::remove(PathOf(base, way), error);
  }
}

}  // namespace headeragreement
