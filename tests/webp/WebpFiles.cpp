/*
 * Makes WebP test data in memory in three stages: a computed RGBA picture, its encoding as a
 * still, and stills pushed into a muxer as animation frames. The stages share no state; the caller
 * carries each result to the next. A failure in the encoder or the muxer comes back as an empty
 * vector.
 */
#include "tests/webp/WebpFiles.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>

namespace webpfiles {

Picture Pattern(unsigned width, unsigned height, unsigned seed, Alpha alpha) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.resize(size_t(width) * height * 4);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      uint8_t *pixel = &picture.rgba[(size_t(y) * width + x) * 4];
      // Stripes three pixels wide: with seed 0, x 0 to 2 give 0 and x 3 to 5 give 200. Sums above
      // 255 wrap in the cast.
      pixel[0] = uint8_t(((x + seed) / 3 % 2) * 200 + seed * 7);
      pixel[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
      pixel[2] = uint8_t((x * 13 + y * 5 + seed * 31) & 0xFF);
      if (alpha == Alpha::kBinary)
        pixel[3] = ((x / 4 + y / 4 + seed) % 3 == 0) ? 0 : 255;
      else if (alpha == Alpha::kSoft)
        pixel[3] = uint8_t((x * 255 / (width > 1 ? width - 1 : 1) + seed * 40) & 0xFF);
      else
        pixel[3] = 255;
    }
  }
  return picture;
}

std::vector<uint8_t> EncodeStill(const Picture &picture, bool lossless) {
  WebPConfig config;
  WebPPicture input;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&input))
    return {};
  config.lossless = lossless ? 1 : 0;
  config.quality = 75;
  // Without exact the encoder may alter the colour under fully transparent pixels, and a lossless
  // still would no longer equal its source.
  config.exact = 1;
  input.use_argb = lossless ? 1 : 0;
  input.width = int(picture.width);
  input.height = int(picture.height);
  if (!WebPPictureImportRGBA(&input, picture.rgba.data(), int(picture.width * 4)))
    return {};
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  input.writer = WebPMemoryWrite;
  input.custom_ptr = &writer;
  const bool encoded = WebPEncode(&config, &input) != 0;
  WebPPictureFree(&input);
  std::vector<uint8_t> bytes;
  if (encoded)
    bytes.assign(writer.mem, writer.mem + writer.size);
  // WebPPictureFree does not release the writer's buffer, so it is cleared separately, after the
  // copy.
  WebPMemoryWriterClear(&writer);
  return bytes;
}

std::vector<uint8_t> MuxAnimation(unsigned canvasWidth, unsigned canvasHeight,
                                  const std::vector<Frame> &frames, int loopCount) {
  WebPMux *mux = WebPMuxNew();
  if (!mux)
    return {};
  // Once ok is false, the later mux calls are skipped, but the cleanup still runs.
  bool ok = WebPMuxSetCanvasSize(mux, int(canvasWidth), int(canvasHeight)) == WEBP_MUX_OK;
  const WebPMuxAnimParams params = {0xFFFFFFFFu, loopCount};
  ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
  for (const Frame &frame : frames) {
    WebPMuxFrameInfo info = {};
    info.bitstream.bytes = frame.still.data();
    info.bitstream.size = frame.still.size();
    info.x_offset = int(frame.x);
    info.y_offset = int(frame.y);
    info.duration = frame.duration;
    info.id = WEBP_CHUNK_ANMF;
    info.dispose_method = frame.disposeToBackground ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
    info.blend_method = frame.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
    ok = ok && WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK;
  }
  WebPData assembled;
  // Initialised first because WebPDataClear runs even when assembly was skipped.
  WebPDataInit(&assembled);
  ok = ok && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  std::vector<uint8_t> bytes;
  if (ok)
    bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return bytes;
}

}  // namespace webpfiles
