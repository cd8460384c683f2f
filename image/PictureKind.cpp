/*
 * Compares the path's text without opening the file; CompareI is true on equality, and an
 * unmatched extension falls through to kStill.
 */
#include "image/PictureKind.h"

#include "host/OBSApi.h"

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
