// BMP and TGA with stb_image, the host's own loader for them, so the pixels (a 32-bit BMP's
// alpha among them) are the host's. stb decodes a picture in one call: the stop check is
// asked before and after it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/memory/Heap.h"
#include "image/still/Decoders.h"

namespace {

// stb_image's blocks are the worker's own: its decoded picture is mapped when large (its
// BMP and TGA readers never grow a block, but it asks for all three calls).
[[maybe_unused]] void *StbRealloc(void *block, size_t held, size_t size) {
  void *grown = HeapAllocate(Heap::kRuntime, size);
  if (grown && block)
    std::memcpy(grown, block, held < size ? held : size);
  if (grown)
    HeapFree(Heap::kRuntime, block);
  return grown;
}

}  // namespace

// A copy of stb_image of this library's own, with only these readers and every function
// internal, so that it never meets the host library's or a test's copy.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
// No thread-local state: a module whose TLS outlives its unloading breaks leak checkers, and
// without failure texts nothing is left that two decoding threads would share.
#define STBI_NO_THREAD_LOCALS
#define STBI_NO_FAILURE_STRINGS
#define STBI_MALLOC(size) HeapAllocate(Heap::kRuntime, size)
#define STBI_REALLOC_SIZED(block, held, size) StbRealloc(block, held, size)
#define STBI_FREE(block) HeapFree(Heap::kRuntime, block)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace {

// Owns pixels that stb_image returned.
struct StbPixels {
  stbi_uc *data;
  ~StbPixels() { stbi_image_free(data); }
};

uint32_t Little16(const uint8_t *at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

uint32_t Little32(const uint8_t *at) {
  return Little16(at) | Little16(at + 2) << 16;
}

// Stands for a header cut short: stb_image reads missing bytes as zeros, so even the header
// of a short file can claim a gigabyte.
constexpr uint64_t kNoHeader = UINT64_MAX;

// The fewest bytes a BMP of this header holds: stb_image would read a short file's missing
// rows as black, so a few bytes could claim a gigabyte. 0 when its rows have no size to check.
uint64_t BmpLeastSize(const uint8_t *bytes, size_t size) {
  if (size < 26)
    return kNoHeader;
  const uint64_t offset = Little32(bytes + 10);
  const uint32_t headerSize = Little32(bytes + 14);
  uint64_t width, height, bits;
  if (headerSize == 12) {
    width = Little16(bytes + 18), height = Little16(bytes + 20), bits = Little16(bytes + 24);
  } else {
    if (size < 34)
      return kNoHeader;
    const int32_t signedHeight = int32_t(Little32(bytes + 22));
    width = Little32(bytes + 18);
    height = signedHeight < 0 ? uint64_t(-int64_t(signedHeight)) : uint64_t(signedHeight);
    bits = Little16(bytes + 28);
    // Compressed rows (which stb refuses but for bit fields) have no size to check.
    const uint32_t compression = Little32(bytes + 30);
    if (compression != 0 && compression != 3)
      return 0;
  }
  if (width == 0 || height == 0)
    return 0;
  const uint64_t stride = (width * bits + 31) / 32 * 4;
  return offset + stride * (height - 1) + (width * bits + 7) / 8;
}

// The same for a TGA: uncompressed pixels whole, run-length packets at least two bytes for
// every 128 pixels.
uint64_t TgaLeastSize(const uint8_t *bytes, size_t size) {
  if (size < 18)
    return kNoHeader;
  const uint64_t colourMap = bytes[1] ? Little16(bytes + 5) * uint64_t((bytes[7] + 7) / 8) : 0;
  const uint64_t pixels = uint64_t(Little16(bytes + 12)) * Little16(bytes + 14);
  const uint64_t pixelSize = (bytes[16] + 7) / 8;
  const uint64_t data = bytes[2] >= 9 ? (pixels + 127) / 128 * (1 + pixelSize) : pixels * pixelSize;
  return 18 + bytes[0] + colourMap + data;
}

bool HoldsItsPixels(const uint8_t *bytes, size_t size) {
  const bool bmp = size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
  const uint64_t least = bmp ? BmpLeastSize(bytes, size) : TgaLeastSize(bytes, size);
  return least != kNoHeader && size >= least;
}

}  // namespace

bool StbTakesAsTga(const uint8_t *bytes, size_t size) {
  int width = 0, height = 0, channels = 0;
  return size <= 0x7FFFFFFF && stbi_info_from_memory(bytes, int(size), &width, &height, &channels);
}

StillOutcome DecodeWithStb(const uint8_t *bytes, size_t size, const StopCheck &stop, DecodedImage *image) {
  if (size > 0x7FFFFFFF)
    return StillOutcome::kFailed;
  const int length = int(size);
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(bytes, length, &width, &height, &channels) || !StillSizeFits(width, height))
    return StillOutcome::kFailed;
  if (!HoldsItsPixels(bytes, size))
    return StillOutcome::kFailed;
  if (stop())
    return StillOutcome::kStopped;
  // stb_image gives NULL when its memory runs out, as for damage.
  StbPixels decoded{stbi_load_from_memory(bytes, length, &width, &height, &channels, 4)};
  if (!decoded.data || !StillSizeFits(width, height))
    return StillOutcome::kFailed;
  if (stop())
    return StillOutcome::kStopped;
  if (!AllocatePixels(unsigned(width), unsigned(height), image))
    return StillOutcome::kFailed;
  std::memcpy(image->pixels.data(), decoded.data, image->pixels.size());
  return StillOutcome::kDecoded;
}
