// What a picture's extension decides, in any case: "gif" the GIF decoder, "webp" the WebP
// decoder, "png" and "apng" the PNG path (an animated PNG plays, any other is a still
// picture), everything else the still path. The bytes choose among the still decoders.
#pragma once

enum class PictureKind { kStill, kGif, kWebp, kPng };

PictureKind PictureKindOf(const wchar_t *path);

// Whether the file at path is a PNG with an acTL chunk before its first IDAT, read through
// the host's XFile on the calling thread: only the signature and the chunk headers before
// the first IDAT are looked at. The host's files cannot seek, so the bodies of the chunks
// before it (a few dozen bytes in most files) are read and dropped. False for a file that
// cannot be opened, is no PNG, or ends before either chunk.
bool PngFileIsAnimated(const wchar_t *path);
