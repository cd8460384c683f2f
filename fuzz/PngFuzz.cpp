// Fuzz target: a file's bytes into the PNG decoder.
#include "fuzz/StillFuzz.h"

namespace {

uint32_t Big32(const uint8_t *at) {
  return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The header chunk's width and height follow the signature, its length and its type.
  if (size >= 24 && stillfuzz::ClaimsLargePicture(Big32(data + 16), Big32(data + 20)))
    return -1;
  return stillfuzz::Run(data, size, StillFormat::kPng);
}
