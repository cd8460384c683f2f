// The demo's WebP: libwebp's animation encoder, lossless and exact, so that the file holds
// every pixel as drawn and keeps only what changed between frames.
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

#include "tools/demo-assets/Animations.h"

namespace demo {

namespace {

struct EncoderDeleter {
  void operator()(WebPAnimEncoder *encoder) const { WebPAnimEncoderDelete(encoder); }
};
using Encoder = std::unique_ptr<WebPAnimEncoder, EncoderDeleter>;

// Adds canvas to encoder, shown from timestampMs on.
bool AddFrame(WebPAnimEncoder *encoder, const Canvas &canvas, int timestampMs, const WebPConfig &config) {
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) {
    return false;
  }
  picture.use_argb = 1;
  picture.width = canvas.width;
  picture.height = canvas.height;
  bool added = WebPPictureImportRGBA(&picture, canvas.rgba.data(), canvas.width * 4) &&
               WebPAnimEncoderAdd(encoder, &picture, timestampMs, &config);
  WebPPictureFree(&picture);
  return added;
}

}  // namespace

std::vector<uint8_t> EncodeWebp(const RgbaAnimation &animation) {
  if (animation.frames.empty()) {
    return {};
  }
  const Canvas &first = animation.frames.front();
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) {
    return {};
  }
  options.anim_params.loop_count = 0;
  config.lossless = 1;
  config.exact = 1;
  Encoder encoder(WebPAnimEncoderNew(first.width, first.height, &options));
  if (!encoder) {
    return {};
  }
  int timestampMs = 0;
  for (const Canvas &canvas : animation.frames) {
    if (!AddFrame(encoder.get(), canvas, timestampMs, config)) {
      return {};
    }
    timestampMs += animation.delayMs;
  }
  // The end of the last frame's time.
  WebPData assembled;
  WebPDataInit(&assembled);
  std::vector<uint8_t> bytes;
  if (WebPAnimEncoderAdd(encoder.get(), nullptr, timestampMs, nullptr) &&
      WebPAnimEncoderAssemble(encoder.get(), &assembled)) {
    bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
  }
  WebPDataClear(&assembled);
  return bytes;
}

}  // namespace demo
