// Fuzz target: a file's bytes into the JPEG decoder.
#include "fuzz/StillFuzz.h"

namespace {

// Whether a frame header (any start-of-frame marker) claims a large picture.
bool FrameClaimsLargePicture(const uint8_t *data, size_t size) {
  for (size_t i = 2; i + 8 < size; ++i) {
    const uint8_t marker = data[i + 1];
    if (data[i] != 0xFF || marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8 ||
        marker == 0xCC)
      continue;
    const unsigned height = unsigned(data[i + 5]) << 8 | data[i + 6];
    const unsigned width = unsigned(data[i + 7]) << 8 | data[i + 8];
    if (stillfuzz::ClaimsLargePicture(width, height))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (FrameClaimsLargePicture(data, size))
    return -1;
  return stillfuzz::Run(data, size, StillFormat::kJpeg);
}
