// Writing a test's fixture bytes to a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// False when the file could not be written whole.
inline bool WriteBinaryFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *out = std::fopen(path.c_str(), "wb");
  if (!out)
    return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}
