// kudovane-demo-assets: writes the demo's pictures into a folder: a PNG, a picture on a
// flat green background for the colour key, and three animations of another size: a GIF,
// a WebP and an APNG.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// This program's own copy of the PNG writer.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#include "tools/demo-assets/Animations.h"
#include "tools/demo-assets/GifEncoder.h"

namespace {

// Sizes of the pictures: the two PNGs share one size, the GIF has another.
constexpr int kPictureWidth = 400;
constexpr int kPictureHeight = 300;
constexpr int kGifSide = 240;
constexpr int kGifFrames = 4;
// Each frame of the GIF shows for half a second: a turn of the dot takes 2 s, so the
// demo's frame files catch every frame and the contact sheet shows them in order.
constexpr uint16_t kGifDelay = 50;
// The flat background of keyed.png, opaque pure green; the scene's "keyColor" is this as
// a signed 32-bit number (0xFF00FF00).
constexpr uint32_t kKeyColor = 0xFF00FF00u;
constexpr double kPi = 3.14159265358979323846;

struct Rgba {
  std::vector<uint8_t> bytes;
  int width;
  int height;

  Rgba(int w, int h) : bytes(static_cast<size_t>(w) * h * 4, 255), width(w), height(h) {}
  void Set(int x, int y, uint32_t rgb) {
    uint8_t *p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = static_cast<uint8_t>(rgb >> 16);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb);
    p[3] = 255;
  }
};

uint32_t Mix(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double ca = (a >> shift) & 0xFF;
    const double cb = (b >> shift) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

bool InCircle(int x, int y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A landscape: sky gradient, a sun, two hills.
Rgba Photo() {
  Rgba image(kPictureWidth, kPictureHeight);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint32_t rgb = Mix(0x1E3C8C, 0xF0A050, static_cast<double>(y) / image.height);
      if (InCircle(x, y, 300, 90, 45)) {
        rgb = 0xFFE040;
      }
      const double hill1 = 210 + 30 * std::sin(x / 60.0);
      const double hill2 = 240 + 20 * std::cos(x / 45.0);
      if (y > hill1) {
        rgb = 0x2E7D32;
      }
      if (y > hill2) {
        rgb = 0x1B5E20;
      }
      image.Set(x, y, rgb);
    }
  }
  return image;
}

// A yellow disc with a magenta ring on a flat green background.
Rgba Keyed() {
  Rgba image(kPictureWidth, kPictureHeight);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint32_t rgb = kKeyColor & 0xFFFFFF;
      if (InCircle(x, y, 200, 150, 120)) {
        rgb = 0xD81B60;
      }
      if (InCircle(x, y, 200, 150, 95)) {
        rgb = 0xFDD835;
      }
      if (x > 150 && x < 250 && y > 135 && y < 165) {
        rgb = 0x212121;
      }
      image.Set(x, y, rgb);
    }
  }
  return image;
}

// A white ring on blue with a red dot that moves round it from frame to frame.
demo::GifAnimation Animation() {
  demo::GifAnimation animation;
  animation.width = kGifSide;
  animation.height = kGifSide;
  animation.palette = {0x0D47A1, 0xFFFFFF, 0xE53935, 0x90CAF9};
  animation.delay = kGifDelay;
  const double c = kGifSide / 2.0;
  for (int frame = 0; frame < kGifFrames; ++frame) {
    std::vector<uint8_t> indices(static_cast<size_t>(kGifSide) * kGifSide, 0);
    const double angle = frame * 2 * kPi / kGifFrames;
    const double dotX = c + 80 * std::cos(angle);
    const double dotY = c + 80 * std::sin(angle);
    for (int y = 0; y < kGifSide; ++y) {
      for (int x = 0; x < kGifSide; ++x) {
        uint8_t &index = indices[static_cast<size_t>(y) * kGifSide + x];
        if ((x / 20 + y / 20) % 2 == 0) {
          index = 3;
        }
        if (InCircle(x, y, c, c, 95) && !InCircle(x, y, c, c, 65)) {
          index = 1;
        }
        if (InCircle(x, y, dotX, dotY, 22)) {
          index = 2;
        }
      }
    }
    animation.frames.push_back(indices);
  }
  return animation;
}

bool WritePng(const std::string &path, const Rgba &image) {
  return stbi_write_png(path.c_str(), image.width, image.height, 4, image.bytes.data(), image.width * 4) != 0;
}

bool WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) {
    return false;
  }
  const bool written = !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

void PrintAnimation(const char *name, const demo::RgbaAnimation &animation, size_t bytes) {
  const demo::Canvas &first = animation.frames.front();
  std::printf("%s %dx%d with %zu frames of %.2f s, %zu bytes\n", name, first.width, first.height,
              animation.frames.size(), animation.delayMs / 1000.0, bytes);
}

const char kUsage[] =
    "Usage: kudovane-demo-assets FOLDER\n"
    "Writes the demo's pictures into FOLDER (which must exist): photo.png and keyed.png, both\n"
    "400x300 (keyed.png on flat green for the colour key), and three animations of 240x240:\n"
    "anim.gif (4 frames), anim.webp (4 frames, lossless with soft alpha) and anim.png (5).\n"
    "\n"
    "  --version  the version\n"
    "  --help     this text\n";

// What the command line asks for: the folder to write into, or only a text to print.
enum class Ask { kWrite, kHelp, kVersion, kError };

Ask ParseArguments(int argc, char **argv, std::string &folder, std::string &error) {
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return Ask::kHelp;
    }
    if (arg == "--version") {
      return Ask::kVersion;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option '" + arg + "' (see --help)";
      return Ask::kError;
    }
    folders.push_back(arg);
  }
  if (folders.size() != 1) {
    error = "expected one FOLDER, got " + std::to_string(folders.size()) + " (see --help)";
    return Ask::kError;
  }
  folder = folders[0];
  return Ask::kWrite;
}

}  // namespace

int main(int argc, char **argv) {
  std::string folder, error;
  switch (ParseArguments(argc, argv, folder, error)) {
    case Ask::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case Ask::kVersion:
      std::puts("kudovane-demo-assets " KUDOVANE_VERSION);
      return 0;
    case Ask::kError:
      std::fprintf(stderr, "kudovane-demo-assets: %s\n", error.c_str());
      return 2;
    case Ask::kWrite:
      break;
  }
  const demo::RgbaAnimation ball = demo::BallAnimation();
  const demo::RgbaAnimation bars = demo::BarsAnimation();
  const std::vector<uint8_t> webp = demo::EncodeWebp(ball);
  const std::vector<uint8_t> apng = demo::EncodeApng(bars);
  const bool ok = WritePng(folder + "/photo.png", Photo()) && WritePng(folder + "/keyed.png", Keyed()) &&
                  WriteBytes(folder + "/anim.gif", demo::EncodeGif(Animation())) &&
                  WriteBytes(folder + "/anim.webp", webp) && WriteBytes(folder + "/anim.png", apng);
  if (!ok) {
    std::fprintf(stderr, "kudovane-demo-assets: cannot write the pictures into %s\n", folder.c_str());
    return 1;
  }
  std::printf("photo.png %dx%d, keyed.png %dx%d on flat 0x%08X, anim.gif %dx%d with %d frames of %.2f s\n",
              kPictureWidth, kPictureHeight, kPictureWidth, kPictureHeight, kKeyColor, kGifSide, kGifSide,
              kGifFrames, kGifDelay / 100.0);
  PrintAnimation("anim.webp", ball, webp.size());
  PrintAnimation("anim.png", bars, apng.size());
  return 0;
}
