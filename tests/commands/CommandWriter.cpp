// A stand-in controller for one command: writes it into the block "JXKudovane" through
// the real backend and keeps the block open until killed or until its time runs out.
// Usage: commands_block_writer COMMAND [SECONDS]; COMMAND is ASCII.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Platform.h"

namespace {

const uint32_t kBlockSize = 8192;

// Writes text as zero-terminated UTF-16 little-endian, cut to what the block holds.
void WriteUtf16(void *view, const char *text) {
  unsigned char *bytes = static_cast<unsigned char *>(view);
  size_t units = std::strlen(text);
  if (units > kBlockSize / 2 - 1)
    units = kBlockSize / 2 - 1;
  for (size_t i = 0; i < units; ++i) {
    bytes[2 * i] = static_cast<unsigned char>(text[i]);
    bytes[2 * i + 1] = 0;
  }
  bytes[2 * units] = 0;
  bytes[2 * units + 1] = 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: commands_block_writer COMMAND [SECONDS]\n");
    return 2;
  }
  int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  platform::Platform &os = platform::Native();

  platform::Handle block = os.CreateSharedBlock(L"JXKudovane", kBlockSize);
  if (!block) {
    std::fprintf(stderr, "commands_block_writer: no block (error %u)\n", os.LastError());
    return 3;
  }
  void *view = os.MapView(block, kBlockSize);
  if (!view) {
    std::fprintf(stderr, "commands_block_writer: no view (error %u)\n", os.LastError());
    os.CloseHandle(block);
    return 4;
  }
  WriteUtf16(view, argv[1]);
  os.UnmapView(view);

  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  os.CloseHandle(block);
  return 0;
}
