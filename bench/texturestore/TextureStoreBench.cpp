// Times what a source's picture change costs the render thread in the stand-in host: a
// texture made from pixels already in memory, the texture it replaces released. Each size
// is timed with the texture store keeping released storage and with it keeping none, each
// with and without the heap's freed memory returned to the system between changes (as a
// module's idle threads may do). After two changes untimed, prints the median and the longest change in
// milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "host/OBSApi.h"
#include "hostlib/HostLib.h"

namespace {

const char kUsage[] =
    "usage: kudovane_texture_bench [--rounds N]\n"
    "Times a texture's creation from pixels in memory and the release of the one it replaces,\n"
    "at 1920x1080 and 3840x2160, with the texture store keeping released storage or none,\n"
    "with and without the heap's freed memory returned between changes. N rounds each\n"
    "(default 40); prints the median and the longest in milliseconds.\n";

struct Size {
  const char *name;
  unsigned width, height;
};

struct Way {
  const char *name;
  bool keep;  // the store keeps released storage
  bool trim;  // the heap's freed memory returned before each change
};

struct Figures {
  double median, longest;
};

// The whole heap's free pages back to the system: a bench may change its process's heap.
void ReturnFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

double Milliseconds(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

// Rounds of: (returned memory,) a new texture of size, the previous one released.
Figures TimeChanges(const Size &size, const Way &way, int rounds) {
  hostlib::SetTextureStorageBudget(0);
  hostlib::SetTextureStorageBudget(way.keep ? size_t(256) << 20 : 0);
  const std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 4, 0x5A);
  Texture *current = GS->CreateTexture(size.width, size.height, GS_RGBA, pixels.data(), false, true);
  std::vector<double> spans;
  // The first two changes fill the store; the rounds after them are timed.
  for (int i = -2; i < rounds; ++i) {
    if (way.trim)
      ReturnFreedHeap();
    const auto start = std::chrono::steady_clock::now();
    Texture *next = GS->CreateTexture(size.width, size.height, GS_RGBA, pixels.data(), false, true);
    if (current)
      current->Release();
    current = next;
    if (i >= 0)
      spans.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  if (current)
    current->Release();
  std::sort(spans.begin(), spans.end());
  return Figures{spans[spans.size() / 2], spans.back()};
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = 40;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds > 0)
        continue;
    }
    std::fprintf(stderr, "kudovane_texture_bench: bad option '%s'\n%s", arg.c_str(), kUsage);
    return 2;
  }
  hostlib::LogToStderr(false);
  const Size sizes[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}};
  const Way ways[] = {{"kept", true, false},
                      {"kept, heap returned", true, true},
                      {"none kept", false, false},
                      {"none kept, heap returned", false, true}};
  std::printf("%-10s %-26s %10s %10s\n", "size", "storage", "median ms", "longest ms");
  for (const Size &size : sizes) {
    for (const Way &way : ways) {
      const Figures figures = TimeChanges(size, way, rounds);
      std::printf("%-10s %-26s %10.3f %10.3f\n", size.name, way.name, figures.median, figures.longest);
    }
  }
  hostlib::TextureStorageCounts counts{};
  hostlib::GetTextureStorageCounts(&counts);
  std::printf("textures: %llu fresh storage, %llu reused\n", static_cast<unsigned long long>(counts.fresh),
              static_cast<unsigned long long>(counts.reused));
  return 0;
}
