#include "image/webp/WebpStill.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "image/still/Decoders.h"

namespace {

struct DemuxerDeleter {
  void operator()(WebPDemuxer *demuxer) const { WebPDemuxDelete(demuxer); }
};

}  // namespace

bool ReadWebpStill(const uint8_t *bytes, size_t size, WebpStillSize *still) {
  const WebPData data{bytes, size};
  const std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(WebPDemux(&data));
  if (!demuxer)
    return false;
  // A one-frame animation keeps the animation decoder: its frame may sit within the canvas.
  if ((WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0 ||
      WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT) != 1)
    return false;
  still->width = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
  still->height = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
  return true;
}

bool DecodeWebpStill(const uint8_t *bytes, size_t size, WebpStillSize still, DecodedImage *image) {
  *image = DecodedImage();
  if (!AllocatePixels(still.width, still.height, image))
    return false;
  if (!WebPDecodeRGBAInto(bytes, size, image->pixels.data(), image->pixels.size(), int(still.width * 4))) {
    *image = DecodedImage();
    return false;
  }
  return true;
}
