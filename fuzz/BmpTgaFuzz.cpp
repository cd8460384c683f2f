// Fuzz target: a file's bytes into the BMP and TGA decoder.
#include "fuzz/StillFuzz.h"

namespace {

uint32_t Little16(const uint8_t *at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

uint32_t Little32(const uint8_t *at) {
  return Little16(at) | Little16(at + 2) << 16;
}

bool ClaimsLargePicture(const uint8_t *data, size_t size) {
  if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
    const int32_t height = int32_t(Little32(data + 22));
    // A negative BMP height means rows stored top-down; negating in 64 bits keeps INT32_MIN
    // defined, giving 2147483648.
    return stillfuzz::ClaimsLargePicture(Little32(data + 18),
                                         unsigned(height < 0 ? -int64_t(height) : height));
  }
  // TGA has no leading signature, so other input, even "BM" with under 26 bytes, is measured as
  // TGA.
  return size >= 18 && stillfuzz::ClaimsLargePicture(Little16(data + 12), Little16(data + 14));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Returning -1 before any decoding keeps the input out of libFuzzer's corpus.
  if (ClaimsLargePicture(data, size))
    return -1;
  return stillfuzz::Run(data, size, StillFormat::kBmp, StillFormat::kTga);
}
