#include "tests/memorycap/Png.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image.h"
#include "stb_image_write.h"

namespace memorycap {

namespace {

void Append(void *context, void *data, int size) {
  static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<size_t>(size));
}

}  // namespace

std::string SolidPng(int width, int height, uint32_t rgb) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = uint8_t(rgb >> 16);
    pixels[i + 1] = uint8_t(rgb >> 8);
    pixels[i + 2] = uint8_t(rgb);
  }
  std::string png;
  if (!stbi_write_png_to_func(Append, &png, width, height, 3, pixels.data(), width * 3))
    return std::string();
  return png;
}

uint32_t Frame::At(int x, int y) const {
  const uint8_t *p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

bool DecodeFrame(const std::string &bytes, Frame *frame) {
  int channels = 0;
  stbi_uc *pixels =
      stbi_load_from_memory(reinterpret_cast<const stbi_uc *>(bytes.data()), static_cast<int>(bytes.size()),
                            &frame->width, &frame->height, &channels, 4);
  if (!pixels)
    return false;
  frame->rgba.assign(pixels, pixels + static_cast<size_t>(frame->width) * frame->height * 4);
  stbi_image_free(pixels);
  return true;
}

}  // namespace memorycap
