#include "image/LogLines.h"

std::wstring EmptyPathLine() {
  return L"ZorbanuBitmapImage::Init: Empty path";
}

std::wstring NoTextureLine(const wchar_t *path) {
  return std::wstring(L"ZorbanuBitmapImage::Init: could not create texture '") + path + L"'";
}

std::wstring GifNotOpenedLine(const wchar_t *path) {
  return std::wstring(L"ZorbanuBitmapImage::Init: could not open gif file '") + path + L"'";
}

std::wstring GifCorruptLine(const wchar_t *path) {
  return std::wstring(L"ZorbanuBitmapImage: Warning, couldn't initialise gif ") + path +
         L", it is likely corrupt";
}

std::wstring BadDimensionsLine(unsigned width, unsigned height, const wchar_t *path) {
  return L"ZorbanuBitmapImage: Warning, bad texture dimensions " + std::to_wstring(int(width)) + L" x " +
         std::to_wstring(int(height)) + L" in " + path;
}

std::wstring OverflowLine(const wchar_t *kind, const wchar_t *path, uint64_t allFrames64,
                          uint32_t allFrames32) {
  return std::wstring(L"ZorbanuBitmapImage: Warning, ") + kind + L" " + path +
         L" overflowed maximum pointer size and was not loaded (" +
         std::to_wstring(static_cast<unsigned long long>(allFrames64)) + L" > " +
         std::to_wstring(static_cast<unsigned>(allFrames32)) + L")";
}

std::wstring UndecodedFrameLine(unsigned frame, const wchar_t *path) {
  return L"ZorbanuBitmapImage: Warning, couldn't decode frame " + std::to_wstring(int(frame)) + L" of " +
         path;
}

std::wstring WebpCorruptLine(const wchar_t *path) {
  return std::wstring(L"ZorbanuBitmapImage: Warning, couldn't initialise webp ") + path +
         L", it is likely corrupt";
}

std::wstring ApngDamagedLine(const wchar_t *path) {
  return std::wstring(L"ZorbanuBitmapImage: Warning, couldn't play animated png ") + path +
         L", showing its default image";
}

std::wstring OutOfMemoryLine(const wchar_t *path) {
  return std::wstring(L"ZorbanuBitmapImage::Init: could not load '") + path + L"': out of memory";
}
