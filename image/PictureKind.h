// Which decoder path a picture's file takes, told by its extension in any case: "gif" the GIF
// decoder, "webp" the WebP decoder, "png" and "apng" the PNG path (an animated PNG plays,
// any other is a still picture), everything else the still path.
#pragma once

enum class PictureKind { kStill, kGif, kWebp, kPng };

PictureKind PictureKindOf(const wchar_t *path);
