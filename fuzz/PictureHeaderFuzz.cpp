// Fuzz target: a file's bytes into the reading of a picture's size from its header, under
// the GIF, WebP and still pictures' extensions. Each read must stay within the byte limit and
// tell no size or one its decoder takes, the size the loader's decoder for that file decodes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "hostlib/HostLib.h"
#include "tests/still/HeaderAgreement.h"

namespace {

std::filesystem::path &Base() {
  static std::filesystem::path base;
  return base;
}

void RemoveFiles() {
  headeragreement::Remove(Base());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  hostlib::LogToStderr(false);
  Base() = std::filesystem::temp_directory_path() / ("kudovane-fuzz-" + std::to_string(getpid()) + "-header");
  std::atexit(RemoveFiles);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string failure = headeragreement::Check(data, size, Base());
  if (!failure.empty()) {
    std::fprintf(stderr, "picture_header_fuzz: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
