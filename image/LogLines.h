// Every line the image loader writes to the host's log, each built whole in one place so that
// the texts can be read side by side. The callers pass a line to AppWarning or Log as "%s".
#pragma once

#include <cstdint>
#include <string>

// Failures of a load, warned with AppWarning.
std::wstring EmptyPathLine();
std::wstring NoTextureLine(const wchar_t *path);
std::wstring GifNotOpenedLine(const wchar_t *path);

// Warnings of a GIF's checks and decode, logged with Log. kind names the format in the
// overflow line ("gif", "webp", "png"), which every animated format shares with the GIF's.
std::wstring GifCorruptLine(const wchar_t *path);
std::wstring BadDimensionsLine(unsigned width, unsigned height, const wchar_t *path);
std::wstring OverflowLine(const wchar_t *kind, const wchar_t *path, uint64_t allFrames64,
                          uint32_t allFrames32);
std::wstring UndecodedFrameLine(unsigned frame, const wchar_t *path);

// The lines of what only the module's own decoders read, worded as the ones above.
std::wstring WebpCorruptLine(const wchar_t *path);  // Log: not a WebP, or a damaged one
std::wstring ApngDamagedLine(const wchar_t *path);  // AppWarning: its default image shows
std::wstring OutOfMemoryLine(const wchar_t *path);  // AppWarning: the error texture shows
