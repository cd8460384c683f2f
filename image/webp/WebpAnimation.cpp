#include "image/webp/WebpAnimation.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <utility>

#include "image/LogLines.h"
#include "image/still/Decoders.h"

namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

struct DemuxerDeleter {
  void operator()(WebPDemuxer *demuxer) const { WebPDemuxDelete(demuxer); }
};
using DemuxerHolder = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;

WebPData DataOf(const FileBytes &bytes) {
  return WebPData{bytes.Data(), bytes.Size()};
}

}  // namespace

bool ReadWebpStill(const uint8_t *bytes, size_t size, WebpStillSize *still) {
  const WebPData data{bytes, size};
  const DemuxerHolder demuxer(WebPDemux(&data));
  if (!demuxer)
    return false;
  // A one-frame animation keeps the animation decoder: its frame may sit within the canvas.
  if ((WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0 ||
      WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT) != 1)
    return false;
  // Alpha data the file's header does not announce the demuxer leaves out, the still decoder
  // applies: such a file keeps the animation decoder, and shows opaque.
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demuxer.get(), 1, &frame))
    return false;
  const bool demuxedAlpha = frame.has_alpha != 0;
  WebPDemuxReleaseIterator(&frame);
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes, size, &features) != VP8_STATUS_OK || (features.has_alpha != 0) != demuxedAlpha)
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

void WebpAnimation::DecoderDeleter::operator()(WebPAnimDecoder *decoder) const {
  WebPAnimDecoderDelete(decoder);
}

WebpAnimation::WebpAnimation() = default;

WebpAnimation::~WebpAnimation() {
  Release();
}

AnimationOutcome WebpAnimation::Open(FileBytes bytes, const wchar_t *path, AnimationLog &log) {
  Release();
  bytes_ = std::move(bytes);

  if (!ReadStructure()) {
    log.Line(WebpCorruptLine(path));
    Release();
    return AnimationOutcome::kFailed;
  }

  // The animation decoder takes two canvases at once: the sizes are checked before it.
  if (!AnimationSizeFits(width_, height_, durations_.size(), L"webp", path, log)) {
    Release();
    return AnimationOutcome::kFailed;
  }

  // Not threaded: besides the host's, only the decode worker's threads run.
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data = DataOf(bytes_);
  decoder_.reset(WebPAnimDecoderNew(&data, &options));
  if (!decoder_) {
    log.Line(WebpCorruptLine(path));
    Release();
    return AnimationOutcome::kFailed;
  }

  return durations_.size() <= 1 ? AnimationOutcome::kSingleFrame : AnimationOutcome::kAnimated;
}

bool WebpAnimation::ReadStructure() {
  const WebPData data = DataOf(bytes_);
  const DemuxerHolder demuxer(WebPDemux(&data));
  if (!demuxer)
    return false;

  width_ = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
  height_ = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
  // How many times the animation plays in all, 0 for forever: libwebp's gif2webp writes a
  // GIF's repeat count plus one, and browsers play a count of N N times.
  loopCount_ = WebPDemuxGetI(demuxer.get(), WEBP_FF_LOOP_COUNT);

  const uint32_t frames = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
  durations_.reserve(frames);
  WebPIterator frame;
  if (WebPDemuxGetFrame(demuxer.get(), 1, &frame)) {
    do {
      durations_.push_back(uint32_t(frame.duration));
    } while (WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
  }
  return durations_.size() == frames;
}

bool WebpAnimation::DecodeFrame(unsigned frame) {
  if (!decoder_ || frame >= FrameCount())
    return false;
  frameInImage_ = int(frame);
  if (frame < nextFrame_)
    Restart();
  // Each frame composes on the one before it: past a failed frame nothing can be made.
  if (stuck_)
    return false;
  while (nextFrame_ <= frame) {
    if (!DecodeNext())
      return false;
  }
  return true;
}

void WebpAnimation::Restart() {
  WebPAnimDecoderReset(decoder_.get());
  nextFrame_ = 0;
  stuck_ = false;
}

bool WebpAnimation::DecodeNext() {
  uint8_t *canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder_.get(), &canvas, &timestamp)) {
    stuck_ = true;
    // The decoder's canvas is known only from a decoded frame: before one, a blank canvas.
    if (!frameImage_) {
      blank_.assign(size_t(width_) * height_ * 4, 0);
      frameImage_ = blank_.data();
    }
    return false;
  }
  frameImage_ = canvas;
  ++nextFrame_;
  return true;
}

void WebpAnimation::Release() {
  decoder_.reset();
  bytes_ = FileBytes();
  width_ = 0;
  height_ = 0;
  loopCount_ = 0;
  durations_.clear();
  frameImage_ = nullptr;
  blank_ = std::vector<uint8_t>();
  nextFrame_ = 0;
  stuck_ = false;
  frameInImage_ = -1;
}

std::vector<uint64_t> WebpAnimation::FrameTimes() const {
  std::vector<uint64_t> times;
  times.reserve(durations_.size());
  for (uint32_t duration : durations_)
    times.push_back(ShownFrameTime(duration * kNanosecondsPerMillisecond));
  return times;
}
