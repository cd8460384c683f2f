#include "image/PictureKind.h"

#include <cstdint>
#include <cstring>

#include "host/OBSApi.h"

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A chunk's length and type before its body, and its CRC after it.
constexpr uint64_t kChunkHeader = 8;
constexpr uint64_t kChunkCrc = 4;

uint32_t Read32(const uint8_t *bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

constexpr uint32_t TypeOf(const char (&name)[5]) {
  return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
         (uint32_t(uint8_t(name[2])) << 8) | uint8_t(name[3]);
}

// Reads count bytes and drops them; false when the file ends first.
bool Skip(XFile &file, uint64_t count) {
  uint8_t scratch[4096];
  while (count > 0) {
    const unsigned part = count < sizeof scratch ? unsigned(count) : unsigned(sizeof scratch);
    if (file.Read(scratch, part) != part)
      return false;
    count -= part;
  }
  return true;
}

}  // namespace

PictureKind PictureKindOf(const wchar_t *path) {
  const String extension = GetPathExtension(path);
  if (extension.CompareI(L"gif"))
    return PictureKind::kGif;
  if (extension.CompareI(L"webp"))
    return PictureKind::kWebp;
  if (extension.CompareI(L"png") || extension.CompareI(L"apng"))
    return PictureKind::kPng;
  return PictureKind::kStill;
}

// As the decoder tells an animated PNG from its bytes: a chunk whose body the file cannot
// hold ends the look, and an acTL header counts even when its body is cut off.
bool PngFileIsAnimated(const wchar_t *path) {
  XFile file;
  if (!file.Open(path, XFILE_READ, XFILE_OPENEXISTING))
    return false;
  uint8_t signature[sizeof kPngSignature];
  if (file.Read(signature, sizeof signature) != sizeof signature ||
      std::memcmp(signature, kPngSignature, sizeof signature) != 0)
    return false;
  const uint64_t size = file.GetFileSize();
  uint64_t at = sizeof signature;
  uint8_t header[kChunkHeader];
  while (size - at >= kChunkHeader) {
    if (file.Read(header, sizeof header) != sizeof header)
      return false;
    at += kChunkHeader;
    const uint32_t type = Read32(header + 4);
    if (type == TypeOf("acTL"))
      return true;
    if (type == TypeOf("IDAT"))
      return false;
    const uint64_t rest = uint64_t(Read32(header)) + kChunkCrc;
    if (rest > size - at || !Skip(file, rest))
      return false;
    at += rest;
  }
  return false;
}
