// kudovane-texture-creation: the bare work of a picture change on the render thread. In a
// loop paced at 60 fps, the host's graphics make a WIDTHxHEIGHT texture with mipmaps from
// pixels another thread just decoded, right after the texture before it was given back, so
// that the new one goes into the storage the host's texture store just took back.
// Prints the median and the longest creation in nanoseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "host/OBSApi.h"
#include "hostlib/HostLib.h"

namespace {

using Clock = std::chrono::steady_clock;
const double kFrameSeconds = 1.0 / 60.0;

// Pixels of noise, as a decoder leaves them in memory of their own.
std::unique_ptr<uint8_t[]> DecodedPixels(size_t size, uint32_t seed) {
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[size]);
  uint32_t state = seed | 1u;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    std::memcpy(pixels.get() + i, &state, 4);
  }
  return pixels;
}

void WaitForNextFrame(Clock::time_point start) {
  const auto frame =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
  std::this_thread::sleep_until(start + ((Clock::now() - start) / frame + 1) * frame);
}

int Usage(FILE *out, int status) {
  std::fprintf(out,
               "Usage: kudovane-texture-creation WIDTH HEIGHT COUNT\n"
               "Makes COUNT textures of WIDTHxHEIGHT with mipmaps, one a 60 fps frame, each into the\n"
               "memory of the one before; prints \"median_ns N\" and \"longest_ns N\".\n");
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(stdout, 0);
  if (argc != 4)
    return Usage(stderr, 2);
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), count = std::atoi(argv[3]);
  if (width <= 0 || height <= 0 || count <= 0 || width > 16384 || height > 16384)
    return Usage(stderr, 2);
  hostlib::LogToStderr(false);
  const size_t size = size_t(width) * size_t(height) * 4;
  Texture *shown = nullptr;
  std::vector<int64_t> creations;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<uint8_t[]> pixels;
    std::thread decoder([&] { pixels = DecodedPixels(size, uint32_t(i + 1)); });
    decoder.join();
    WaitForNextFrame(start);
    if (shown)
      shown->Release();
    const auto created = Clock::now();
    shown = GS->CreateTexture(unsigned(width), unsigned(height), GS_RGBA, pixels.get(), true, false);
    const auto end = Clock::now();
    if (!shown) {
      std::fprintf(stderr, "kudovane-texture-creation: the host made no texture\n");
      return 1;
    }
    creations.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - created).count());
  }
  shown->Release();
  // The first creation finds no freed memory of its size: left out.
  std::vector<int64_t> reused(creations.begin() + (creations.size() > 1 ? 1 : 0), creations.end());
  std::sort(reused.begin(), reused.end());
  const size_t n = reused.size();
  const double median = n % 2 ? double(reused[n / 2]) : (reused[n / 2 - 1] + reused[n / 2]) / 2.0;
  std::printf("median_ns %.0f\nlongest_ns %lld\n", median, static_cast<long long>(reused.back()));
  return 0;
}
