// The fuzz input as a file of this process's own, as the plugin reads pictures from files:
// named once by the process and an extension, written for each input, removed at exit.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace inputfile {

inline std::filesystem::path &Path() {
  static std::filesystem::path path;
  return path;
}

inline void Remove() {
  std::error_code error;
  std::filesystem::remove(Path(), error);
}

// Names the file in the temporary folder, extension (".gif") last; once, at start.
inline void Name(const char *extension) {
  Path() = std::filesystem::temp_directory_path() / ("kudovane-fuzz-" + std::to_string(getpid()) + extension);
  std::atexit(Remove);
}

// False when the input could not be written whole.
inline bool Write(const uint8_t *data, size_t size) {
  FILE *out = std::fopen(Path().string().c_str(), "wb");
  if (!out)
    return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

}  // namespace inputfile
