/*
 * Makes benchmark pictures out of sine waves and noise, and keeps with each the colours its frames
 * have at a fixed set of places. The functions that return references look in a static map first
 * and write the file only when that size, or size and frame count, is new. PNG and GIF signatures
 * are taken from the pixels before encoding, WebP and APNG ones from decoding the written file.
 * FrameShownBy later samples a texture at the same places and looks for an equal signature, so
 * both sides have to go through SamplePlace.
 */
#include "bench/pairs/Pictures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "bench/pairs/Fixtures.h"
#include "hostlib/HostLib.h"
#include "image/apng/ApngAnimation.h"
#include "image/webp/WebpAnimation.h"
#include "tests/support/ApngWriter.h"
#include "tests/support/GifFiles.h"
#include "tests/support/GifWriter.h"
#include "tests/webp/WebpFiles.h"

#include <stb_image_write.h>

namespace bench {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr unsigned kGifColours = 64;
constexpr uint16_t kGifDelay = 4;  // hundredths of a second

// The pixel index of signature sample i in a width by height picture.
size_t SamplePlace(int i, int width, int height) {
  // The place depends on i and the size alone, so a signature taken while writing and one read
  // from a texture compare the same pixels. Width and height must not be zero, as the remainder is
  // taken by their product.
  return Noise(uint32_t(i) * 7919u + 17u) % (size_t(width) * size_t(height));
}

// Three sine waves, along x, along y and along the diagonal, kept per column, row and
// diagonal: their sum at a pixel is the plasma there, from -3 to 3.
struct Plasma {
  std::vector<float> alongX, alongY, alongDiagonal;

  Plasma(int width, int height, float phase, float waves) {
    for (int x = 0; x < width; ++x)
      alongX.push_back(std::sin(kTwoPi * waves * float(x) / float(width) + phase));
    for (int y = 0; y < height; ++y)
      alongY.push_back(std::sin(kTwoPi * waves * 0.7f * float(y) / float(height) + 1.7f * phase));
    // x + y reaches width + height - 2 at the last pixel, so this many entries cover each
    // diagonal.
    for (int d = 0; d < width + height; ++d)
      alongDiagonal.push_back(std::sin(kTwoPi * waves * 0.45f * float(d) / float(width) - 2.3f * phase));
  }
  float At(int x, int y) const {
    return alongX[size_t(x)] + alongY[size_t(y)] + alongDiagonal[size_t(x + y)];
  }
};

// RGB pixels of a plasma per channel with sensor-like noise of up to 20 levels each way.
std::vector<uint8_t> PlasmaPixels(int width, int height, int variant) {
  const float base = 1.1f * float(variant);
  // Red, green and blue get their own phase and wave count, so that the channels do not rise and
  // fall together into a grey picture.
  const Plasma channels[3] = {Plasma(width, height, base, 1.5f), Plasma(width, height, base + 2.0f, 2.2f),
                              Plasma(width, height, base + 4.0f, 0.9f)};
  std::vector<uint8_t> pixels(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = size_t(y) * width + x;
      // The variant shifts the input of the noise, so that two variants differ in grain as well as
      // in phase.
      const uint32_t noise = Noise(uint32_t(at) + uint32_t(variant) * 0x9E3779B9u);
      for (int c = 0; c < 3; ++c) {
        // The waves give 128 ± 120 and the noise, a remainder of 0 to 40 less 20, another ± 20.
        // That spans -12 to 268, hence the clamp before the cast to a byte, which would wrap.
        const int level = 128 + int(40.0f * channels[c].At(x, y)) + int((noise >> (8 * c)) % 41) - 20;
        pixels[at * 3 + size_t(c)] = uint8_t(std::clamp(level, 0, 255));
      }
    }
  return pixels;
}

Picture WritePng(int width, int height, int variant) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  const std::vector<uint8_t> pixels = PlasmaPixels(width, height, variant);
  Signature signature;
  // PNG is lossless, so the source pixels already are the colours a decoder gives back.
  for (int i = 0; i < kSignatureSamples; ++i)
    std::copy_n(&pixels[SamplePlace(i, width, height) * 3], 3, &signature[size_t(i) * 3]);
  picture.frames.push_back(signature);
  const std::string file = PictureFolder() + "/plasma-" + std::to_string(width) + "x" +
                           std::to_string(height) + "-" + std::to_string(variant) + ".png";
  stbi_write_png(file.c_str(), width, height, 3, pixels.data(), width * 3);
  picture.path = std::wstring(file.begin(), file.end());
  return picture;
}

// A 64-colour ramp; the second variant's colours are none of the first's.
std::vector<uint32_t> GifPalette(int variant) {
  std::vector<uint32_t> palette;
  // Each term stays within one byte for i up to 63, so the shifted channels do not overlap. At i =
  // 63 the first ramp has 0xFC00BE and the second 0xBEFC00.
  for (uint32_t i = 0; i < kGifColours; ++i)
    palette.push_back(variant == 0 ? (i * 4) << 16 | (0xFC - i * 4) << 8 | (0x40 + i * 2)
                                   : (0x40 + i * 2) << 16 | (i * 4) << 8 | (0xFC - i * 4));
  return palette;
}

// Frame number frame: the plasma moved on, quantised to the ramp and dithered as an encoder
// dithers a photograph (a pixel in four one colour up), with one pixel in sixteen random.
gifwriter::Frame PlasmaFrame(int width, int height, int frame) {
  gifwriter::Frame out = gifwriter::SolidFrame(0, 0, uint16_t(width), uint16_t(height), 0);
  const Plasma plasma(width, height, 0.15f * float(frame), 1.3f);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = size_t(y) * width + x;
      const uint32_t noise = Noise(uint32_t(at) ^ (uint32_t(frame + 1) * 0x85EBCA6Bu));
      // Maps the sum from -3..3 onto the palette's 0..63, rounding to the nearest: -3 gives 0, 0
      // gives 32 and 3 gives 63.
      unsigned index = unsigned((plasma.At(x, y) + 3.0f) / 6.0f * float(kGifColours - 1) + 0.5f);
      // The two lowest bits decide the dither, bits 8 to 11 whether the pixel is random, and the
      // bits from 12 up its colour. The min keeps the top colour from stepping past the palette's
      // end.
      if (noise % 4 == 0)
        index = std::min(index + 1, kGifColours - 1);
      if (((noise >> 8) & 15) == 0)
        index = (noise >> 12) % kGifColours;
      out.indices[at] = uint8_t(index);
    }
  out.control = true;
  out.delay = kGifDelay;
  return out;
}

// Looks the sampled indices up in the palette and splits each 0xRRGGBB colour into red, green,
// blue, the byte order FrameShownBy reads from a texture. This equals the shown frame because
// PlasmaFrame covers the whole picture.
Signature FrameSignature(const gifwriter::Frame &frame, const std::vector<uint32_t> &palette) {
  Signature signature;
  for (int i = 0; i < kSignatureSamples; ++i) {
    const uint32_t colour = palette[frame.indices[SamplePlace(i, frame.width, frame.height)]];
    signature[size_t(i) * 3] = uint8_t(colour >> 16);
    signature[size_t(i) * 3 + 1] = uint8_t(colour >> 8);
    signature[size_t(i) * 3 + 2] = uint8_t(colour);
  }
  return signature;
}

Picture WriteGif(int width, int height, int frames, int variant) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  gifwriter::Image image;
  image.width = uint16_t(width);
  image.height = uint16_t(height);
  image.palette = GifPalette(variant);
  for (int i = 0; i < frames; ++i) {
    // The variant does not reach PlasmaFrame: both GIFs of a pair hold the same indices, and their
    // palettes alone tell them apart.
    image.frames.push_back(PlasmaFrame(width, height, i));
    picture.frames.push_back(FrameSignature(image.frames.back(), image.palette));
  }
  image.loops = 0;
  image.compressed = true;
  const std::string file = PictureFolder() + "/plasma-" + std::to_string(width) + "x" +
                           std::to_string(height) + "-" + std::to_string(frames) + "-" +
                           std::to_string(variant) + ".gif";
  gifwriter::WriteFile(file, gifwriter::Encode(image));
  picture.path = std::wstring(file.begin(), file.end());
  return picture;
}

// RGBA pixels of frame number frame of the moving plasma, opaque.
std::vector<uint8_t> PlasmaFrameRgba(int width, int height, int frame) {
  // The frame number goes in as the variant, so each frame moves the phase by 1.1 and gets new
  // grain.
  const std::vector<uint8_t> rgb = PlasmaPixels(width, height, frame);
  // Filled with 0xFF first; the loop copies three bytes of every four and leaves alpha opaque.
  std::vector<uint8_t> rgba(size_t(width) * height * 4, 0xFF);
  for (size_t i = 0; i < size_t(width) * height; ++i)
    std::copy_n(&rgb[i * 3], 3, &rgba[i * 4]);
  return rgba;
}

// The file at path opened by animation, each frame's signature as it decodes.
void SignFrames(Animation &animation, Picture &picture) {
  // The file must be written and picture.path set by now. If it does not open as an animation, the
  // picture keeps no signatures and FrameShownBy answers -1 for every texture.
  if (OpenAnimationFile(animation, picture.path) != AnimationOutcome::kAnimated)
    return;
  for (unsigned frame = 0; frame < animation.FrameCount(); ++frame) {
    // FrameImage is sampled before the next decode, while it holds this frame, at four bytes a
    // pixel.
    animation.DecodeFrame(frame);
    Signature signature;
    for (int i = 0; i < kSignatureSamples; ++i)
      std::copy_n(&animation.FrameImage()[SamplePlace(i, picture.width, picture.height) * 4], 3,
                  &signature[size_t(i) * 3]);
    picture.frames.push_back(signature);
  }
}

std::string AnimationFile(const char *kind, int width, int height, int frames) {
  return PictureFolder() + "/plasma-" + std::to_string(width) + "x" + std::to_string(height) + "-" +
         std::to_string(frames) + "." + kind;
}

Picture WriteWebp(int width, int height, int frames) {
  Picture picture{{}, width, height, {}};
  std::vector<webpfiles::Frame> all;
  for (int i = 0; i < frames; ++i) {
    webpfiles::Frame frame;
    frame.still =
        webpfiles::EncodeStill({unsigned(width), unsigned(height), PlasmaFrameRgba(width, height, i)}, false);
    // WebP counts in milliseconds: 4 hundredths become 40.
    frame.duration = kGifDelay * 10;
    // Each frame replaces the canvas instead of being blended over the one before.
    frame.blend = false;
    all.push_back(frame);
  }
  const std::string file = AnimationFile("webp", width, height, frames);
  webpfiles::WriteFile(file, webpfiles::MuxAnimation(unsigned(width), unsigned(height), all, 0));
  picture.path = std::wstring(file.begin(), file.end());
  // Lossy coding changes the colours, so the source pixels would not match a texture exactly; the
  // signatures have to come from the decoded file.
  WebpAnimation animation;
  SignFrames(animation, picture);
  return picture;
}

apngwriter::Frame ApngFrame(int width, int height, int frame) {
  apngwriter::Frame out;
  out.width = uint32_t(width);
  out.height = uint32_t(height);
  // The delay is a fraction of a second, 4/100, the same 40 ms as in the GIF and WebP files.
  out.delayNumerator = kGifDelay;
  out.delayDenominator = 100;
  out.samples = PlasmaFrameRgba(width, height, frame);
  return out;
}

Picture WriteApng(int width, int height, int frames) {
  Picture picture{{}, width, height, {}};
  apngwriter::Image image;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  for (int i = 0; i < frames; ++i)
    image.frames.push_back(ApngFrame(width, height, i));
  const std::string file = AnimationFile("png", width, height, frames);
  apngwriter::WriteFile(file, apngwriter::Encode(image));
  picture.path = std::wstring(file.begin(), file.end());
  ApngAnimation animation;
  SignFrames(animation, picture);
  return picture;
}

}  // namespace

// The reference stays valid for the rest of the run's calls: entries are never removed, and a
// std::map does not move them when it grows.
const Picture &WebpPlasma(int width, int height, int frames) {
  static std::map<std::tuple<int, int, int>, Picture> pictures;
  auto found = pictures.find({width, height, frames});
  if (found == pictures.end())
    found = pictures.emplace(std::make_tuple(width, height, frames), WriteWebp(width, height, frames)).first;
  return found->second;
}

const Picture &ApngPlasma(int width, int height, int frames) {
  static std::map<std::tuple<int, int, int>, Picture> pictures;
  auto found = pictures.find({width, height, frames});
  if (found == pictures.end())
    found = pictures.emplace(std::make_tuple(width, height, frames), WriteApng(width, height, frames)).first;
  return found->second;
}

// Encodes afresh in memory on each call, without a file or a cache. The pixels come from
// ApngFrame, as they do for the animation, so frame n here matches its frame n.
std::vector<uint8_t> ApngPlasmaFramePng(int width, int height, int frame) {
  apngwriter::Image image;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.still = true;
  image.frames.push_back(ApngFrame(width, height, frame));
  return apngwriter::Encode(image);
}

int Picture::FrameShownBy(const Texture *texture) const {
  // The size is checked before any pixel is read: the sample places are worked out for this
  // picture's size and could lie outside a smaller texture.
  if (!texture || int(texture->Width()) != width || int(texture->Height()) != height)
    return -1;
  const uint8_t *pixels = hostlib::TexturePixels(texture);
  Signature seen;
  for (int i = 0; i < kSignatureSamples; ++i)
    std::copy_n(&pixels[SamplePlace(i, width, height) * 4], 3, &seen[size_t(i) * 3]);
  // The match has to be exact in all 96 bytes. If two frames had equal signatures, the lower
  // number would be returned.
  const auto found = std::find(frames.begin(), frames.end(), seen);
  return found == frames.end() ? -1 : int(found - frames.begin());
}

// Both variants are written on the first request for a size, so ask once before timing starts to
// keep the encoding out of the measurement.
const PicturePair &PngPair(int width, int height) {
  static std::map<std::pair<int, int>, PicturePair> pairs;
  auto found = pairs.find({width, height});
  if (found == pairs.end())
    found = pairs
                .emplace(std::make_pair(width, height),
                         PicturePair{WritePng(width, height, 0), WritePng(width, height, 1)})
                .first;
  return found->second;
}

// The frame count is part of the key, so the same size with another count gets its own pair of
// files.
const PicturePair &GifPair(int width, int height, int frames) {
  static std::map<std::tuple<int, int, int>, PicturePair> pairs;
  auto found = pairs.find({width, height, frames});
  if (found == pairs.end())
    found = pairs
                .emplace(std::make_tuple(width, height, frames),
                         PicturePair{WriteGif(width, height, frames, 0), WriteGif(width, height, frames, 1)})
                .first;
  return found->second;
}

}  // namespace bench
