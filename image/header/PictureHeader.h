// A picture's natural size read from its file's first bytes, as the loader would show it,
// without decoding it: for a load that will never show but whose size still counts. Only
// the header is read (at most kMaxHeaderBytes), on the calling thread, with the host's file
// reader, and nothing is logged.
#pragma once

#include <cstdint>

// The most bytes read of one file: a JPEG's size follows its metadata segments.
constexpr uint64_t kMaxHeaderBytes = 1 << 20;

struct PictureSize {
  unsigned width = 0;
  unsigned height = 0;
};

// The size the loader would show the picture at path in, read from its header by the
// decoder path its extension chooses: a GIF by the GIF decoder's rule for its screen and
// first frame, a WebP by its canvas, a JPEG by its markers as the still decoder reads them
// (arithmetic-coded ones included), anything else (PNG, animated PNG, BMP, TGA and the host
// loader's other formats) as the host's loader reads its header from the file's bytes. False when the loader
// would show its error texture for what the header tells: no regular file, an empty or too large one, a
// header that does not read, or a size beyond the loader's limits. A file whose header reads but whose pixels
// are damaged counts at its header's size.
bool ReadPictureSize(const wchar_t *path, PictureSize *size);
