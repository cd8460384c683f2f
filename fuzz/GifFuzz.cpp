// Fuzz target: a file's bytes into the image loader's GIF path. The bytes are written to a
// .gif file of this process, loaded showing the first frame only, then loaded to play and
// played for a few seconds of frame time (short ticks, a long one, a restart), and
// released. Each load must end with a natural size, playing must hold no more than the
// load did, and the release must give everything back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/InputFile.h"
#include "hostlib/HostLib.h"
#include "image/ZorbanuBitmapImage.h"

namespace {

// The host's still-image loader decodes pictures of up to 16384 pixels a side (a gigabyte
// and more), which is its limit and not a fault but beyond the fuzzer's memory limit; a
// header claiming more than that must be refused before decoding, so it is kept.
bool ClaimsLargePicture(const uint8_t *data, size_t size) {
  if (size < 10)
    return false;
  const unsigned width = data[6] | (data[7] << 8);
  const unsigned height = data[8] | (data[9] << 8);
  const unsigned side = width > height ? width : height;
  return side > 4096 && side <= 16384;
}

// Frame times of the play: two seconds at 30 fps, a stall of ten seconds, then a restart
// and a second more.
void Play(ZorbanuBitmapImage &loader) {
  const size_t bytes = MainAllocator->LiveBytes();
  const int textures = hostlib::LiveTextures();
  for (int tick = 0; tick < 90; ++tick) {
    if (tick == 60)
      loader.Restart();
    loader.Advance(tick == 30 ? 10.0f : 1.0f / 30);
    if (MainAllocator->LiveBytes() != bytes || hostlib::LiveTextures() > textures)
      std::abort();  // playing holds the file, one frame image and one texture
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  hostlib::LogToStderr(false);
  inputfile::Name(".gif");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (ClaimsLargePicture(data, size))
    return -1;
  if (!inputfile::Write(data, size))
    std::abort();
  const size_t blocks = MainAllocator->LiveBlocks();
  const size_t bytes = MainAllocator->LiveBytes();
  const int textures = hostlib::LiveTextures();
  {
    ZorbanuBitmapImage loader;
    for (int load = 0; load < 2; ++load) {
      LoadOptions options;
      options.playAnimation = load == 1;
      loader.Load(String(inputfile::Path().wstring().c_str()), options);
      if (loader.GetSize().x <= 0 || loader.GetSize().y <= 0)
        std::abort();
    }
    Play(loader);
    loader.Release();
    if (loader.GetTexture() || MainAllocator->LiveBlocks() != blocks || MainAllocator->LiveBytes() != bytes ||
        hostlib::LiveTextures() != textures)
      std::abort();  // a release gives back everything the loads took
  }
  hostlib::LogClear();
  return 0;
}
