// The canvas sprites are drawn onto: opaque RGBA, 640 by 360 until resized.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "hostlib/HostLib.h"
#include "hostlib/SoftGraphics.h"
#include "hostlib/Utf.h"
#include "stb_image_write.h"

namespace hostlib {

namespace {

// Opaque black pixels.
std::vector<uint8_t> BlackPixels(int width, int height) {
  // The cast comes first so that the whole product is computed in size_t, not int.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
  for (size_t i = 3; i < pixels.size(); i += 4)
    pixels[i] = 0xFF;
  return pixels;
}

// These three change together. Rows are packed, so pixel (x, y) starts at byte (y * canvasWidth +
// x) * 4: pixel (2, 1) of a 640-wide canvas is at 2568.
int canvasWidth = 640;
int canvasHeight = 360;
std::vector<uint8_t> canvas = BlackPixels(640, 360);

struct Rgba {
  float r, g, b, a;  // 0 to 1
};

// The colour is laid out as 0xAARRGGBB: 0x80FF0000 gives r = 1 and a = 128/255, about 0.5.
Rgba FromArgb(uint32_t color) {
  return {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
          ((color >> 24) & 0xFF) / 255.0f};
}

uint8_t ToByte(float value) {
  // The cast truncates, so adding 0.5 rounds to nearest: 0.5 becomes 128. Clamping first keeps the
  // result within a byte.
  return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Alpha multiplier of the colour key: 0 within similarity of the key colour, rising along
// a smoothstep to 1 over the blend distance. The distance is Euclidean over RGB in 0..1.
float KeyFactor(const uint8_t *texel, const SoftShader &shader) {
  // The settings are read by fixed index, so a shader passed to DrawOnCanvas must hold the key
  // colour, similarity and blend at 2, 3 and 4.
  const Rgba key = FromArgb(shader.ParamColor(2));
  const float similarity = shader.ParamFloat(3);
  const float blend = shader.ParamFloat(4);
  const float dr = texel[0] / 255.0f - key.r;
  const float dg = texel[1] / 255.0f - key.g;
  const float db = texel[2] / 255.0f - key.b;
  const float distance = std::sqrt(dr * dr + dg * dg + db * db);
  if (distance <= similarity)
    return 0.0f;
  // Negated so that a NaN blend also ends here, together with the zero that would break the
  // division below.
  if (!(blend > 0.0f))
    return 1.0f;
  // With similarity 0.1, blend 0.2 and distance 0.15, t is 0.25 and the factor about 0.156.
  const float t = std::min((distance - similarity) / blend, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// First and one-past-last canvas pixel whose centre lies in [low, high), clipped to 0..limit.
void PixelSpan(float low, float high, int limit, int &first, int &end) {
  // Pixel i has its centre at i + 0.5, so ceil(low - 0.5) is the first one inside: 1.5 to 3.5
  // covers pixels 1 and 2. Sprites sharing an edge never both draw a pixel there. Clamping before
  // the cast keeps huge coordinates within int.
  first = static_cast<int>(
      std::clamp(std::ceil(static_cast<double>(low) - 0.5), 0.0, static_cast<double>(limit)));
  end = static_cast<int>(
      std::clamp(std::ceil(static_cast<double>(high) - 0.5), 0.0, static_cast<double>(limit)));
}

// Texel column (or row) for a canvas pixel centre, nearest sampling; a reversed span mirrors.
unsigned TexelIndex(double centre, float from, float to, unsigned count) {
  const double u = (centre - from) / (static_cast<double>(to) - from);
  const double index = std::floor(u * count);
  // In a mirrored span a centre exactly on to gives u = 1, which would index one past the last
  // texel.
  return static_cast<unsigned>(std::clamp(index, 0.0, static_cast<double>(count - 1)));
}

void BlendPixel(uint8_t *target, const Rgba &source) {
  // Source-over blending with a colour not yet multiplied by its alpha; the target counts as
  // opaque, so its own alpha plays no part.
  const float keep = 1.0f - source.a;
  target[0] = ToByte(source.r * source.a + target[0] / 255.0f * keep);
  target[1] = ToByte(source.g * source.a + target[1] / 255.0f * keep);
  target[2] = ToByte(source.b * source.a + target[2] / 255.0f * keep);
  target[3] = 0xFF;
}

}  // namespace

void DrawOnCanvas(const SoftTexture &texture, uint32_t color, float x1, float y1, float x2, float y2,
                  const SoftShader *shader) {
  // A NaN would pass through the clamp in PixelSpan and reach its cast to int.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    return;
  // An empty rectangle draws nothing, and TexelIndex would divide by zero for it.
  if (x1 == x2 || y1 == y2)
    return;
  int left, right, top, bottom;
  // Only the covered pixels need ordered corners; TexelIndex gets them as passed, so x1 > x2 flips
  // the sprite.
  PixelSpan(std::min(x1, x2), std::max(x1, x2), canvasWidth, left, right);
  PixelSpan(std::min(y1, y2), std::max(y1, y2), canvasHeight, top, bottom);
  const Rgba tint = FromArgb(color);
  const uint8_t *texels = texture.Pixels();
  for (int py = top; py < bottom; ++py) {
    const unsigned ty = TexelIndex(py + 0.5, y1, y2, texture.Height());
    for (int px = left; px < right; ++px) {
      const unsigned tx = TexelIndex(px + 0.5, x1, x2, texture.Width());
      const uint8_t *texel = texels + (static_cast<size_t>(ty) * texture.Width() + tx) * 4;
      Rgba source{texel[0] / 255.0f * tint.r, texel[1] / 255.0f * tint.g, texel[2] / 255.0f * tint.b,
                  texel[3] / 255.0f * tint.a};
      // The key is compared with the raw texel, so the tint does not shift what is keyed out.
      if (shader)
        source.a *= KeyFactor(texel, *shader);
      BlendPixel(&canvas[(static_cast<size_t>(py) * canvasWidth + px) * 4], source);
    }
  }
}

// Sizes outside 1..kMaxSide are ignored. The new canvas is opaque black.
void CanvasResize(int width, int height) {
  if (width <= 0 || height <= 0 || width > static_cast<int>(kMaxSide) || height > static_cast<int>(kMaxSide))
    return;
  canvasWidth = width;
  canvasHeight = height;
  canvas = BlackPixels(width, height);
}

// The colour's alpha is ignored: the canvas stays opaque.
void CanvasClear(uint32_t color) {
  for (size_t i = 0; i < canvas.size(); i += 4) {
    canvas[i] = static_cast<uint8_t>(color >> 16);
    canvas[i + 1] = static_cast<uint8_t>(color >> 8);
    canvas[i + 2] = static_cast<uint8_t>(color);
    canvas[i + 3] = 0xFF;
  }
}

int CanvasWidth() {
  return canvasWidth;
}

int CanvasHeight() {
  return canvasHeight;
}

const uint8_t *CanvasPixels() {
  // Points into the live canvas; CanvasResize replaces the storage, so fetch the pointer again
  // after it.
  return canvas.data();
}

bool CanvasWritePng(const char *path) {
  if (!path || !*path)
    return false;
  // The PNG is encoded in memory first, so a failed encoding leaves an existing file at path
  // untouched.
  std::vector<uint8_t> png;
  auto append = [](void *context, void *data, int size) {
    auto *bytes = static_cast<uint8_t *>(data);
    static_cast<std::vector<uint8_t> *>(context)->insert(static_cast<std::vector<uint8_t> *>(context)->end(),
                                                         bytes, bytes + size);
  };
  if (!stbi_write_png_to_func(append, &png, canvasWidth, canvasHeight, 4, canvas.data(), canvasWidth * 4))
    return false;
#if defined(_WIN32)
  const std::wstring widePath = WideFromUtf8(path, std::char_traits<char>::length(path));
  FILE *file = _wfopen(widePath.c_str(), L"wb");
#else
  FILE *file = std::fopen(path, "wb");
#endif
  if (!file)
    return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose stands first so that the file is closed even after a short write; it also reports
  // buffered data that could not be flushed.
  return std::fclose(file) == 0 && written;
}

}  // namespace hostlib
