#include "image/apng/ApngAnimation.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "image/LogLines.h"
#include "image/still/Decoders.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
constexpr size_t kChunkFrame = 12;  // length, type and CRC around a chunk's data
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr size_t kHeaderLength = 13;   // IHDR
constexpr size_t kControlLength = 8;   // acTL
constexpr size_t kFrameLength = 26;    // fcTL
constexpr size_t kSequenceLength = 4;  // the sequence number that starts fcTL and fdAT

constexpr uint32_t Tag(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
         uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

constexpr uint32_t kIhdr = Tag("IHDR");
constexpr uint32_t kPlte = Tag("PLTE");
constexpr uint32_t kTrns = Tag("tRNS");
constexpr uint32_t kIdat = Tag("IDAT");
constexpr uint32_t kIend = Tag("IEND");
constexpr uint32_t kActl = Tag("acTL");
constexpr uint32_t kFctl = Tag("fcTL");
constexpr uint32_t kFdat = Tag("fdAT");

uint32_t Read32(const uint8_t *at) {
  return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

uint16_t Read16(const uint8_t *at) {
  return uint16_t(at[0] << 8 | at[1]);
}

void Put32(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = uint8_t(value >> (24 - 8 * i));
}

// CRC of a chunk's type and data, as the chunk's last four bytes hold it.
uint32_t ChunkCrc(const uint8_t *type, const uint8_t *data, size_t length) {
  uLong crc = crc32(0, type, 4);
  // zlib takes lengths as uInt: a chunk's data is at most 2^31 - 1 bytes.
  return uint32_t(crc32(crc, data, uInt(length)));
}

// CRC of "IDAT" and the data of an fdAT chunk, from the fdAT's own CRC (which Open checked)
// without reading the data again: a CRC is linear, so the sequence number's part can be
// taken out and the IDAT type's put in.
uint32_t IdatCrcOfFdat(const uint8_t *fdat, uint32_t length) {
  static constexpr uint8_t kIdatType[4] = {'I', 'D', 'A', 'T'};
  const z_off_t dataLength = z_off_t(length - 4);
  const uLong stored = Read32(fdat + 8 + length);
  const uLong prefix = crc32(0, fdat + 4, 8);  // the type and the sequence number
  const uLong dataCrc = stored ^ crc32_combine(prefix, 0, dataLength);
  return uint32_t(crc32_combine(crc32(0, kIdatType, 4), dataCrc, dataLength));
}

// One chunk of a PNG's bytes.
struct Chunk {
  size_t at = 0;  // offset of its length field
  uint32_t length = 0;
  uint32_t type = 0;
  const uint8_t *data = nullptr;
};

// Walks the chunks after the signature, each checked to lie whole within the bytes.
class ChunkWalk {
public:
  ChunkWalk(const uint8_t *bytes, size_t size) : bytes_(bytes), size_(size), at_(sizeof kSignature) {}

  // The next chunk; false at the end of the bytes or at a chunk they do not hold whole.
  bool Next(Chunk *chunk) {
    if (size_ - at_ < kChunkFrame)
      return false;
    const uint32_t length = Read32(bytes_ + at_);
    if (length > kMaxChunkLength || length > size_ - at_ - kChunkFrame)
      return false;
    chunk->at = at_;
    chunk->length = length;
    chunk->type = Read32(bytes_ + at_ + 4);
    chunk->data = bytes_ + at_ + 8;
    at_ += kChunkFrame + length;
    return true;
  }

  // Whether the chunk's CRC matches its type and data.
  bool CrcHolds(const Chunk &chunk) const {
    const uint8_t *type = bytes_ + chunk.at + 4;
    return ChunkCrc(type, chunk.data, chunk.length) == Read32(chunk.data + chunk.length);
  }

private:
  const uint8_t *bytes_;
  size_t size_;
  size_t at_;
};

bool HasSignature(const uint8_t *bytes, size_t size) {
  return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

// Whether IHDR's bit depth, colour type, compression, filter and interlace methods are
// ones a PNG may have.
bool HeaderValid(const uint8_t *header) {
  const uint8_t depth = header[8];
  const uint8_t colour = header[9];
  const bool depthFits =
      (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
      (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
      ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
  return depthFits && header[10] == 0 && header[11] == 0 && header[12] <= 1;
}

// The frame an fcTL chunk describes, its operations unchecked.
ApngFrame FrameOf(const uint8_t *control) {
  ApngFrame frame;
  frame.width = Read32(control + 4);
  frame.height = Read32(control + 8);
  frame.x = Read32(control + 12);
  frame.y = Read32(control + 16);
  frame.delayNumerator = Read16(control + 20);
  frame.delayDenominator = Read16(control + 22);
  frame.dispose = ApngDispose(control[24]);
  frame.blend = ApngBlend(control[25]);
  return frame;
}

// Whether the frame lies within the canvas (the first frame covering it whole) and its
// operations are known ones.
bool FrameValid(const ApngFrame &frame, unsigned width, unsigned height, bool first) {
  if (frame.width == 0 || frame.height == 0 || frame.x > width || frame.width > width - frame.x ||
      frame.y > height || frame.height > height - frame.y)
    return false;
  if (first && (frame.x != 0 || frame.y != 0 || frame.width != width || frame.height != height))
    return false;
  return uint8_t(frame.dispose) <= uint8_t(ApngDispose::kPrevious) &&
         uint8_t(frame.blend) <= uint8_t(ApngBlend::kOver);
}

// The chunk reading of an animated PNG, in file order: each chunk is checked against what
// came before it.
class AnimationReader {
public:
  AnimationReader(const uint8_t *bytes, size_t size) : walk_(bytes, size) {}

  // Reads every chunk to IEND; false at the first sign of damage.
  bool Read(unsigned *width, unsigned *height, uint32_t *plays, std::vector<size_t> *shared,
            std::vector<ApngFrame> *frames) {
    Chunk header;
    if (!walk_.Next(&header) || header.type != kIhdr || header.length != kHeaderLength ||
        !walk_.CrcHolds(header) || !HeaderValid(header.data))
      return false;
    width_ = Read32(header.data);
    height_ = Read32(header.data + 4);
    palette_ = header.data[9] == 3;
    if (width_ == 0 || height_ == 0 || width_ > kMaxChunkLength || height_ > kMaxChunkLength)
      return false;
    shared_ = shared;
    frames_ = frames;
    Chunk chunk;
    while (walk_.Next(&chunk)) {
      if (chunk.type == kIend)
        return Finish(width, height, plays);
      if (!Take(chunk))
        return false;
    }
    return false;  // the bytes end before IEND
  }

private:
  bool Take(const Chunk &chunk) {
    if (chunk.type == kIdat)
      return TakeImageData(chunk);
    if (seenImageData_)
      imageDataEnded_ = true;
    switch (chunk.type) {
      case kActl:
        return TakeControl(chunk);
      case kFctl:
        return TakeFrame(chunk);
      case kFdat:
        return TakeFrameData(chunk);
      case kPlte:
      case kTrns:
        if (!seenImageData_)
          shared_->push_back(chunk.at);
        palettePresent_ = palettePresent_ || chunk.type == kPlte;
        return true;
      default:
        return true;
    }
  }

  bool TakeControl(const Chunk &chunk) {
    if (seenControl_ || seenImageData_ || chunk.length != kControlLength || !walk_.CrcHolds(chunk))
      return false;
    seenControl_ = true;
    frameCount_ = Read32(chunk.data);
    plays_ = Read32(chunk.data + 4);
    return frameCount_ != 0;
  }

  bool TakeImageData(const Chunk &chunk) {
    if (imageDataEnded_)
      return false;  // IDAT chunks follow each other
    if (!seenImageData_ && palette_ && !palettePresent_)
      return false;
    seenImageData_ = true;
    if (defaultIsFrame_)
      frames_->front().chunks.push_back(chunk.at);
    return true;
  }

  bool TakeFrame(const Chunk &chunk) {
    if (!seenControl_ || chunk.length != kFrameLength || !walk_.CrcHolds(chunk) || !TakeSequence(chunk))
      return false;
    // Before the default image only the first frame's fcTL, which makes it frame 0.
    if (!seenImageData_ && !frames_->empty())
      return false;
    if (!frames_->empty() && frames_->back().chunks.empty())
      return false;  // the frame before has no data
    ApngFrame frame = FrameOf(chunk.data);
    if (!FrameValid(frame, width_, height_, frames_->empty()))
      return false;
    defaultIsFrame_ = !seenImageData_;
    frames_->push_back(std::move(frame));
    return true;
  }

  bool TakeFrameData(const Chunk &chunk) {
    if (!seenControl_ || chunk.length < kSequenceLength || !walk_.CrcHolds(chunk) || !TakeSequence(chunk))
      return false;
    // An fdAT belongs to a frame whose fcTL follows the default image.
    if (frames_->empty() || (frames_->size() == 1 && defaultIsFrame_))
      return false;
    frames_->back().chunks.push_back(chunk.at);
    return true;
  }

  bool TakeSequence(const Chunk &chunk) {
    if (Read32(chunk.data) != sequence_)
      return false;
    ++sequence_;
    return true;
  }

  bool Finish(unsigned *width, unsigned *height, uint32_t *plays) {
    if (!seenImageData_ || frames_->empty() || frames_->back().chunks.empty() ||
        frames_->size() != frameCount_)
      return false;
    *width = width_;
    *height = height_;
    *plays = plays_;
    return true;
  }

  ChunkWalk walk_;
  unsigned width_ = 0;
  unsigned height_ = 0;
  bool palette_ = false;         // colour type 3, which needs PLTE before IDAT
  bool palettePresent_ = false;  // PLTE seen
  bool seenControl_ = false;     // acTL
  bool seenImageData_ = false;   // the first IDAT
  bool imageDataEnded_ = false;  // a chunk after the IDAT chunks
  bool defaultIsFrame_ = false;  // the first fcTL came before IDAT
  uint32_t frameCount_ = 0;
  uint32_t plays_ = 0;
  uint32_t sequence_ = 0;
  std::vector<size_t> *shared_ = nullptr;
  std::vector<ApngFrame> *frames_ = nullptr;
};

// The default image of a PNG that does not play, found leniently: its size, PLTE and tRNS,
// and IDAT chunks. The still decoder judges the rest.
void ReadDefaultImage(const uint8_t *bytes, size_t size, unsigned *width, unsigned *height,
                      std::vector<size_t> *shared, ApngFrame *frame) {
  if (!HasSignature(bytes, size))
    return;
  ChunkWalk walk(bytes, size);
  Chunk chunk;
  if (!walk.Next(&chunk) || chunk.type != kIhdr || chunk.length != kHeaderLength)
    return;
  *width = Read32(chunk.data);
  *height = Read32(chunk.data + 4);
  frame->width = *width;
  frame->height = *height;
  while (walk.Next(&chunk) && chunk.type != kIend) {
    if (chunk.type == kIdat)
      frame->chunks.push_back(chunk.at);
    else if ((chunk.type == kPlte || chunk.type == kTrns) && frame->chunks.empty())
      shared->push_back(chunk.at);
  }
}

const StopCheck kNeverStop = [] { return false; };

PngRead ReaderOf(FramePng &png) {
  return [&png](uint8_t *to, size_t length) { return png.Read(to, length); };
}

}  // namespace

bool PngIsAnimated(uint64_t size, const PngRead &read) {
  uint8_t signature[sizeof kSignature];
  if (size < sizeof signature || !read(signature, sizeof signature) ||
      std::memcmp(signature, kSignature, sizeof signature) != 0)
    return false;
  // Chunk headers are read even when the chunk's data is cut off: an acTL there still
  // makes a (damaged) animation.
  uint64_t at = sizeof signature;
  uint8_t header[8];
  while (size - at >= sizeof header) {
    if (!read(header, sizeof header))
      return false;
    at += sizeof header;
    const uint32_t type = Read32(header + 4);
    if (type == kActl)
      return true;
    if (type == kIdat)
      return false;
    const uint64_t rest = uint64_t(Read32(header)) + kChunkFrame - sizeof header;
    if (rest > size - at || !read(nullptr, size_t(rest)))
      return false;
    at += rest;
  }
  return false;
}

bool IsAnimatedPng(const uint8_t *bytes, size_t size) {
  size_t at = 0;
  return PngIsAnimated(size, [&](uint8_t *to, size_t length) {
    if (to)
      std::memcpy(to, bytes + at, length);
    at += length;
    return true;
  });
}

AnimationOutcome ApngAnimation::Open(FileBytes bytes, const wchar_t *path, AnimationLog &log) {
  Release();
  bytes_ = std::move(bytes);
  if (!IsAnimatedPng(bytes_.Data(), bytes_.Size())) {
    UseDefaultImage();
    return AnimationOutcome::kSingleFrame;
  }
  if (!ReadAnimation()) {
    log.Warning(ApngDamagedLine(path));
    UseDefaultImage();
    return AnimationOutcome::kSingleFrame;
  }
  if (!AnimationSizeFits(width_, height_, frames_.size(), L"png", path, log)) {
    Release();
    return AnimationOutcome::kFailed;
  }
  return frames_.size() > 1 ? AnimationOutcome::kAnimated : AnimationOutcome::kSingleFrame;
}

bool ApngAnimation::ReadAnimation() {
  AnimationReader reader(bytes_.Data(), bytes_.Size());
  try {
    return reader.Read(&width_, &height_, &plays_, &sharedChunks_, &frames_);
  } catch (const std::bad_alloc &) {
    return false;
  }
}

void ApngAnimation::UseDefaultImage() {
  width_ = 0;
  height_ = 0;
  plays_ = 1;
  sharedChunks_.clear();
  frames_.assign(1, ApngFrame());
  ReadDefaultImage(bytes_.Data(), bytes_.Size(), &width_, &height_, &sharedChunks_, &frames_.front());
}

void ApngAnimation::Release() {
  bytes_ = FileBytes();
  width_ = 0;
  height_ = 0;
  plays_ = 1;
  sharedChunks_ = {};
  frames_ = {};
  canvas_ = {};
  previous_ = {};
  framePng_.Release();
  decoded_ = DecodedImage();
  frameInImage_ = -1;
  drawn_ = false;
  canvasGiven_ = false;
}

std::vector<uint64_t> ApngAnimation::FrameTimes() const {
  std::vector<uint64_t> times;
  times.reserve(frames_.size());
  for (const ApngFrame &frame : frames_) {
    const uint64_t denominator = frame.delayDenominator == 0 ? 100 : frame.delayDenominator;
    const uint64_t milliseconds = frame.delayNumerator * uint64_t(1000) / denominator;
    times.push_back(ShownFrameTime(milliseconds * 1000000));
  }
  return times;
}

bool ApngAnimation::DecodeFrame(unsigned frame) {
  if (frame >= frames_.size())
    return false;
  // Any frame but the next one is composed again from frame 0.
  if (frame != 0 && int(frame) != frameInImage_ + 1) {
    for (unsigned earlier = 0; earlier < frame; ++earlier) {
      ComposeFrame(earlier);
      frameInImage_ = int(earlier);
    }
  }
  const bool decoded = ComposeFrame(frame);
  frameInImage_ = int(frame);
  return decoded;
}

bool ApngAnimation::DecodeFirstFrame(const std::function<bool()> &stopped) {
  const StopCheck stop = stopped ? StopCheck(stopped) : kNeverStop;
  stop_ = &stop;
  const bool decoded = DecodeFrame(0);
  stop_ = nullptr;
  return decoded;
}

bool ApngAnimation::ComposeFrame(unsigned index) {
  if (index == 0) {
    canvasGiven_ = false;
    drawn_ = canvas_.size() == CanvasBytes() ? RestartCanvas() : StartCanvas(DecodeFrameData(frames_[0]));
  } else if (canvasGiven_) {
    drawn_ = DrawOnGivenCanvas(index);
  } else {
    drawn_ = DrawOnCanvas(index);
  }
  // Between frames the decoder holds one canvas, as a playing GIF's decoder does.
  decoded_ = DecodedImage();
  return drawn_;
}

bool ApngAnimation::DrawOnCanvas(unsigned index) {
  const ApngFrame &frame = frames_[index];
  const bool decoded = DecodeFrameData(frame);
  // A frame that could not be decoded drew nothing, and has nothing to dispose of.
  if (drawn_)
    DisposeOf(index - 1);
  return decoded && Draw(frame);
}

// The canvas went out with the frame before, and its memory holds no picture: the frame
// that replaces it decodes straight into that memory. Should it fail, the canvas is
// composed again up to the frame before, and the frame drawn on it as any other.
bool ApngAnimation::DrawOnGivenCanvas(unsigned index) {
  canvasGiven_ = false;
  if (ReplacesCanvas(index) && DecodeFrameInto(frames_[index], canvas_.data()))
    return true;
  for (unsigned earlier = 0; earlier < index; ++earlier)
    ComposeFrame(earlier);
  return DrawOnCanvas(index);
}

bool ApngAnimation::ReplacesCanvas(unsigned index) const {
  const ApngFrame &frame = frames_[index];
  if (index == 0)
    return true;
  return frame.width == width_ && frame.height == height_ && frame.blend == ApngBlend::kSource &&
         frame.dispose != ApngDispose::kPrevious;
}

size_t ApngAnimation::CanvasBytes() const {
  return size_t(width_) * height_ * 4;
}

void ApngAnimation::TakeFrameImage(PixelBuffer &pixels) {
  const size_t canvasBytes = CanvasBytes();
  if (frameInImage_ < 0 || canvas_.size() != canvasBytes ||
      !ReplacesCanvas(unsigned(frameInImage_ + 1) % FrameCount())) {
    CopyFrameImage(pixels);
    return;
  }
  pixels.resize(canvasBytes);
  std::swap(canvas_, pixels);
  canvasGiven_ = true;
}

bool ApngAnimation::StartCanvas(bool decoded) {
  // Frame 0 covers the canvas whole: its pixels become the canvas, blended or not, as a
  // canvas that starts transparent shows them.
  if (decoded) {
    std::swap(canvas_, decoded_.pixels);
    return true;
  }
  // A transparent canvas, within the limits of an animation: a still picture's size was
  // never checked, and one that did not decode has no pixels to show.
  canvas_ = {};
  if (width_ > kMaxAnimationSide || height_ > kMaxAnimationSide)
    return false;
  try {
    canvas_.assign(size_t(width_) * height_ * 4, 0);
  } catch (const std::bad_alloc &) {
    canvas_ = {};
  }
  return false;
}

bool ApngAnimation::RestartCanvas() {
  if (DecodeFrameInto(frames_[0], canvas_.data()))
    return true;
  std::fill(canvas_.begin(), canvas_.end(), uint8_t(0));
  return false;
}

bool ApngAnimation::Draw(const ApngFrame &frame) {
  if (canvas_.size() != CanvasBytes())
    return false;  // frame 0 found no memory
  if (frame.dispose == ApngDispose::kPrevious && !SaveRegion(frame))
    return false;
  const bool whole = frame.width == width_ && frame.height == height_;
  if (whole && frame.blend == ApngBlend::kSource)
    std::swap(canvas_, decoded_.pixels);
  else
    Blend(frame, frame.blend);
  return true;
}

bool ApngAnimation::SaveRegion(const ApngFrame &frame) {
  const size_t rowBytes = size_t(frame.width) * 4;
  try {
    previous_.resize(rowBytes * frame.height);
  } catch (const std::bad_alloc &) {
    return false;
  }
  for (uint32_t row = 0; row < frame.height; ++row)
    std::memcpy(previous_.data() + row * rowBytes,
                canvas_.data() + (size_t(frame.y + row) * width_ + frame.x) * 4, rowBytes);
  return true;
}

void ApngAnimation::DisposeOf(unsigned index) {
  const ApngFrame &frame = frames_[index];
  ApngDispose dispose = frame.dispose;
  // Frame 0 has no canvas before it to go back to.
  if (index == 0 && dispose == ApngDispose::kPrevious)
    dispose = ApngDispose::kBackground;
  if (dispose == ApngDispose::kNone)
    return;
  const size_t rowBytes = size_t(frame.width) * 4;
  for (uint32_t row = 0; row < frame.height; ++row) {
    uint8_t *target = canvas_.data() + (size_t(frame.y + row) * width_ + frame.x) * 4;
    if (dispose == ApngDispose::kBackground)
      std::memset(target, 0, rowBytes);
    else
      std::memcpy(target, previous_.data() + row * rowBytes, rowBytes);
  }
}

bool ApngAnimation::DecodeFrameData(const ApngFrame &frame) {
  if (!PrepareFramePng(frame))
    return false;
  const StillOutcome outcome = DecodePngFrom(ReaderOf(framePng_), stop_ ? *stop_ : kNeverStop, &decoded_);
  return outcome == StillOutcome::kDecoded && decoded_.width == frame.width &&
         decoded_.height == frame.height;
}

bool ApngAnimation::DecodeFrameInto(const ApngFrame &frame, uint8_t *pixels) {
  if (!PrepareFramePng(frame))
    return false;
  return DecodePngInto(ReaderOf(framePng_), frame.width, frame.height, pixels);
}

bool ApngAnimation::PrepareFramePng(const ApngFrame &frame) {
  if (frame.chunks.empty())
    return false;
  try {
    BuildFramePng(frame);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

void ApngAnimation::BuildFramePng(const ApngFrame &frame) {
  const uint8_t *bytes = bytes_.Data();
  framePng_.Clear();
  framePng_.AddMade(kSignature, sizeof kSignature);

  // The file's IHDR with the frame's size.
  const uint8_t *fileHeader = bytes + sizeof kSignature + 8;
  uint8_t header[8 + kHeaderLength + 4] = {0, 0, 0, kHeaderLength, 'I', 'H', 'D', 'R'};
  std::memcpy(header + 8, fileHeader, kHeaderLength);
  for (int i = 0; i < 4; ++i) {
    header[8 + i] = uint8_t(frame.width >> (24 - 8 * i));
    header[12 + i] = uint8_t(frame.height >> (24 - 8 * i));
  }
  Put32(header + 8 + kHeaderLength, ChunkCrc(header + 4, header + 8, kHeaderLength));
  framePng_.AddMade(header, sizeof header);

  for (size_t at : sharedChunks_)
    framePng_.AddFile(bytes + at, kChunkFrame + Read32(bytes + at));

  // IDAT as it is; fdAT as an IDAT of its data after the sequence number.
  for (size_t at : frame.chunks) {
    const uint32_t length = Read32(bytes + at);
    if (Read32(bytes + at + 4) == kIdat) {
      framePng_.AddFile(bytes + at, kChunkFrame + length);
      continue;
    }
    const uint32_t dataLength = length - uint32_t(kSequenceLength);
    uint8_t idat[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    Put32(idat, dataLength);
    framePng_.AddMade(idat, sizeof idat);
    framePng_.AddFile(bytes + at + 8 + kSequenceLength, dataLength);
    uint8_t crc[4];
    Put32(crc, IdatCrcOfFdat(bytes + at, length));
    framePng_.AddMade(crc, sizeof crc);
  }
  framePng_.AddMade(kEnd, sizeof kEnd);
}

void ApngAnimation::Blend(const ApngFrame &frame, ApngBlend blend) {
  const size_t rowBytes = size_t(frame.width) * 4;
  for (uint32_t row = 0; row < frame.height; ++row) {
    const uint8_t *source = decoded_.pixels.data() + row * rowBytes;
    uint8_t *target = canvas_.data() + (size_t(frame.y + row) * width_ + frame.x) * 4;
    if (blend == ApngBlend::kSource) {
      std::memcpy(target, source, rowBytes);
      continue;
    }
    // Straight alpha over straight alpha, in integers as apngdis rounds them.
    for (uint32_t i = 0; i < frame.width; ++i, source += 4, target += 4) {
      const unsigned alpha = source[3];
      if (alpha == 0)
        continue;
      if (alpha == 255 || target[3] == 0) {
        std::memcpy(target, source, 4);
        continue;
      }
      const unsigned u = alpha * 255;
      const unsigned v = (255 - alpha) * target[3];
      const unsigned all = u + v;
      for (int c = 0; c < 3; ++c)
        target[c] = uint8_t((source[c] * u + target[c] * v) / all);
      target[3] = uint8_t(all / 255);
    }
  }
}
