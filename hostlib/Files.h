// File helpers shared inside the host library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace hostlib {

// Opens path for reading in binary mode: relative to the current folder, and on Linux with
// backslashes read as slashes. Only regular files open; nullptr otherwise.
FILE *OpenForReading(const wchar_t *path);
// The whole content of the file at path; false when it cannot be read or memory runs out
// (then *outOfMemory, when given, is set).
bool ReadFileBytes(const wchar_t *path, std::vector<uint8_t> &bytes, bool *outOfMemory = nullptr);
// Adds count to the bytes XFile reads returned (FileBytesRead).
void CountBytesRead(size_t count);

}  // namespace hostlib
