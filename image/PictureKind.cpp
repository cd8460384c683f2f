#include "image/PictureKind.h"

#include <cstdint>

#include "host/OBSApi.h"
#include "image/apng/ApngAnimation.h"

namespace {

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

bool PngFileIsAnimated(const wchar_t *path) {
  XFile file;
  if (!file.Open(path, XFILE_READ, XFILE_OPENEXISTING))
    return false;
  return PngIsAnimated(file.GetFileSize(), [&file](uint8_t *to, size_t length) {
    return to ? file.Read(to, unsigned(length)) == length : Skip(file, length);
  });
}
