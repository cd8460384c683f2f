// The WebP decoder on fixtures written here by libwebp's encoder and muxer: stills and
// animations decode to the pictures they were made of, composed by each frame's region,
// blend and dispose; frame times and loop counts as the file gives them; and damaged,
// truncated or too large files are refused at Open with one line.
#include <gtest/gtest.h>

#include <webp/decode.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/Alloc.h"
#include "image/LogLines.h"
#include "tests/support/TempFolder.h"
#include "tests/webp/OpenWebp.h"
#include "tests/webp/WebpFiles.h"

namespace {

using webpfiles::Alpha;
using webpfiles::Picture;

constexpr uint64_t kMillisecond = 1000000;

// A frame of an animation: its picture and where and how it is placed.
struct Placed {
  Picture picture;
  unsigned x = 0;
  unsigned y = 0;
  int duration = 100;
  bool disposeToBackground = false;
  bool blend = true;
};

// The canvas after each frame, as a browser shows it: transparent at first (the file's
// background colour is a hint browsers ignore), a blended frame's transparent pixels
// showing what was there, and a disposed frame's region cleared before the next. Blended
// pictures hold alpha 0 or 255 only, so blending has one exact result.
std::vector<std::vector<uint8_t>> Composed(unsigned width, unsigned height,
                                           const std::vector<Placed> &frames) {
  std::vector<std::vector<uint8_t>> shown;
  std::vector<uint8_t> canvas(size_t(width) * height * 4, 0);
  for (size_t i = 0; i < frames.size(); ++i) {
    const Placed &frame = frames[i];
    if (i > 0 && frames[i - 1].disposeToBackground) {
      const Placed &last = frames[i - 1];
      for (unsigned y = 0; y < last.picture.height; ++y)
        std::memset(&canvas[((size_t(last.y) + y) * width + last.x) * 4], 0, size_t(last.picture.width) * 4);
    }
    for (unsigned y = 0; y < frame.picture.height; ++y) {
      for (unsigned x = 0; x < frame.picture.width; ++x) {
        const uint8_t *source = &frame.picture.rgba[(size_t(y) * frame.picture.width + x) * 4];
        if (frame.blend && source[3] == 0)
          continue;
        std::memcpy(&canvas[((size_t(frame.y) + y) * width + frame.x + x) * 4], source, 4);
      }
    }
    shown.push_back(canvas);
  }
  return shown;
}

std::vector<uint8_t> Mux(unsigned width, unsigned height, const std::vector<Placed> &frames, int loopCount) {
  std::vector<webpfiles::Frame> muxed;
  for (const Placed &frame : frames) {
    webpfiles::Frame part;
    part.still = webpfiles::EncodeStill(frame.picture, true);
    part.x = frame.x;
    part.y = frame.y;
    part.duration = frame.duration;
    part.disposeToBackground = frame.disposeToBackground;
    part.blend = frame.blend;
    muxed.push_back(part);
  }
  return webpfiles::MuxAnimation(width, height, muxed, loopCount);
}

// A 24x20 animation of five lossless frames: a full opaque one, then regions with binary
// alpha, blended or not, disposed or not, one over the whole canvas; durations around the
// shortest delay a browser shows.
constexpr unsigned kWidth = 24;
constexpr unsigned kHeight = 20;
std::vector<Placed> FiveFrames() {
  return {
      {webpfiles::Pattern(24, 20, 0), 0, 0, 0, false, false},
      {webpfiles::Pattern(10, 8, 1, Alpha::kBinary), 4, 2, 10, true, true},
      {webpfiles::Pattern(12, 10, 2, Alpha::kBinary), 8, 6, 11, false, true},
      {webpfiles::Pattern(8, 8, 3, Alpha::kBinary), 2, 10, 250, true, false},
      {webpfiles::Pattern(24, 20, 4, Alpha::kBinary), 0, 0, 1000, false, true},
  };
}

class WebpDecoderTest : public ::testing::Test {
protected:
  // Writes bytes into a file of the test's folder; its wide path.
  std::wstring Write(const std::vector<uint8_t> &bytes, const std::string &name = "picture.webp") {
    EXPECT_TRUE(webpfiles::WriteFile(folder_.File(name), bytes));
    return folder_.WideFile(name);
  }
  // Opens bytes, expecting it refused with the one line given.
  void ExpectRefused(const std::vector<uint8_t> &bytes, const std::wstring &line) {
    const std::wstring path = Write(bytes);
    WebpAnimation webp;
    RecordingLog log;
    EXPECT_EQ(OpenWebpFile(webp, path, log), AnimationOutcome::kFailed);
    EXPECT_EQ(log.lines, std::vector<std::wstring>{line.empty() ? WebpCorruptLine(path.c_str()) : line});
    EXPECT_TRUE(log.warnings.empty());
    EXPECT_EQ(webp.FrameCount(), 0u);
    EXPECT_EQ(webp.FrameImage(), nullptr);
    EXPECT_FALSE(webp.DecodeFrame(0));
  }

  TempFolder folder_{"webp-decoder"};
};

struct StillCase {
  const char *name;
  Alpha alpha;
  bool lossless;
};

void PrintTo(const StillCase &still, std::ostream *out) {
  *out << still.name;
}

class WebpStillTest : public WebpDecoderTest, public ::testing::WithParamInterface<StillCase> {};

// A still is one frame whose pixels are libwebp's own decoding of the file (and, lossless,
// the picture itself).
TEST_P(WebpStillTest, IsOneFrameOfTheStillsPixels) {
  const Picture picture = webpfiles::Pattern(37, 23, 9, GetParam().alpha);
  const std::vector<uint8_t> bytes = webpfiles::EncodeStill(picture, GetParam().lossless);
  ASSERT_FALSE(bytes.empty());
  int width = 0;
  int height = 0;
  uint8_t *decoded = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
  ASSERT_NE(decoded, nullptr);
  const std::vector<uint8_t> expected(decoded, decoded + size_t(width) * height * 4);
  WebPFree(decoded);
  if (GetParam().lossless) {
    ASSERT_EQ(expected, picture.rgba);
  }

  WebpAnimation webp;
  RecordingLog log;
  ASSERT_EQ(OpenWebpFile(webp, Write(bytes), log), AnimationOutcome::kSingleFrame);
  EXPECT_TRUE(log.Silent());
  EXPECT_EQ(webp.Width(), 37u);
  EXPECT_EQ(webp.Height(), 23u);
  EXPECT_EQ(webp.FrameCount(), 1u);
  EXPECT_EQ(webp.FrameImage(), nullptr);
  ASSERT_TRUE(webp.DecodeFrame(0));
  EXPECT_EQ(webp.FrameInImage(), 0);
  EXPECT_EQ(std::memcmp(webp.FrameImage(), expected.data(), expected.size()), 0);
  EXPECT_FALSE(webp.DecodeFrame(1));
}

INSTANTIATE_TEST_SUITE_P(Stills, WebpStillTest,
                         ::testing::Values(StillCase{"LosslessOpaque", Alpha::kOpaque, true},
                                           StillCase{"LosslessSoftAlpha", Alpha::kSoft, true},
                                           StillCase{"LossyOpaque", Alpha::kOpaque, false},
                                           StillCase{"LossySoftAlpha", Alpha::kSoft, false}),
                         [](const ::testing::TestParamInfo<StillCase> &info) { return info.param.name; });

TEST_F(WebpDecoderTest, ComposesEachFrameByItsRegionBlendAndDispose) {
  const std::vector<Placed> frames = FiveFrames();
  const std::vector<std::vector<uint8_t>> expected = Composed(kWidth, kHeight, frames);
  WebpAnimation webp;
  RecordingLog log;
  ASSERT_EQ(OpenWebpFile(webp, Write(Mux(kWidth, kHeight, frames, 0)), log), AnimationOutcome::kAnimated);
  EXPECT_TRUE(log.Silent());
  ASSERT_EQ(webp.FrameCount(), frames.size());
  EXPECT_EQ(webp.Width(), kWidth);
  EXPECT_EQ(webp.Height(), kHeight);
  for (unsigned i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(webp.DecodeFrame(i)) << i;
    EXPECT_EQ(FirstShownDifference(webp.FrameImage(), expected[i]), -1) << "frame " << i;
  }
}

// Any order of frames asked for shows each as decoding in order does.
TEST_F(WebpDecoderTest, AFrameAskedOutOfOrderShowsAsInOrder) {
  const std::vector<Placed> frames = FiveFrames();
  const std::vector<std::vector<uint8_t>> expected = Composed(kWidth, kHeight, frames);
  WebpAnimation webp;
  RecordingLog log;
  ASSERT_EQ(OpenWebpFile(webp, Write(Mux(kWidth, kHeight, frames, 0)), log), AnimationOutcome::kAnimated);
  for (unsigned frame : {4u, 0u, 2u, 2u, 3u, 1u, 4u, 0u}) {
    ASSERT_TRUE(webp.DecodeFrame(frame)) << frame;
    EXPECT_EQ(webp.FrameInImage(), int(frame));
    EXPECT_EQ(FirstShownDifference(webp.FrameImage(), expected[frame]), -1) << "frame " << frame;
  }
  EXPECT_FALSE(webp.DecodeFrame(5));

  std::vector<unsigned> failed;
  ASSERT_TRUE(webp.DecodeEveryFrame(failed));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(webp.FrameInImage(), 0);
  EXPECT_EQ(FirstShownDifference(webp.FrameImage(), expected[0]), -1);
}

// Durations of 10 ms or less show for 100 ms, as browsers show them; the loop count is how
// many times the animation plays in all (0 for forever).
TEST_F(WebpDecoderTest, FrameTimesAndPlaysAreTheFilesOwn) {
  const std::vector<uint64_t> times = {100 * kMillisecond, 100 * kMillisecond, 11 * kMillisecond,
                                       250 * kMillisecond, 1000 * kMillisecond};
  for (int loops : {0, 1, 3, 65535}) {
    SCOPED_TRACE(loops);
    WebpAnimation webp;
    RecordingLog log;
    ASSERT_EQ(OpenWebpFile(webp, Write(Mux(kWidth, kHeight, FiveFrames(), loops)), log),
              AnimationOutcome::kAnimated);
    EXPECT_EQ(webp.FrameTimes(), times);
    EXPECT_EQ(webp.Plays(), uint32_t(loops));
  }
}

TEST_F(WebpDecoderTest, ReleaseEmptiesAndAnotherOpenStartsAfresh) {
  WebpAnimation webp;
  RecordingLog log;
  ASSERT_EQ(OpenWebpFile(webp, Write(Mux(kWidth, kHeight, FiveFrames(), 2), "a.webp"), log),
            AnimationOutcome::kAnimated);
  ASSERT_TRUE(webp.DecodeFrame(0));
  ASSERT_TRUE(webp.DecodeFrame(1));
  webp.Release();
  EXPECT_EQ(webp.FrameCount(), 0u);
  EXPECT_EQ(webp.FrameImage(), nullptr);
  EXPECT_EQ(webp.FrameInImage(), -1);
  EXPECT_FALSE(webp.DecodeFrame(0));

  const Picture picture = webpfiles::Pattern(9, 7, 1, Alpha::kSoft);
  ASSERT_EQ(OpenWebpFile(webp, Write(webpfiles::EncodeStill(picture, true), "b.webp"), log),
            AnimationOutcome::kSingleFrame);
  EXPECT_EQ(webp.Width(), 9u);
  EXPECT_EQ(webp.Plays(), 1u);
  ASSERT_TRUE(webp.DecodeFrame(0));
  EXPECT_EQ(std::memcmp(webp.FrameImage(), picture.rgba.data(), picture.rgba.size()), 0);
  EXPECT_TRUE(log.Silent());
}

TEST_F(WebpDecoderTest, EveryTruncationIsRefused) {
  const std::vector<uint8_t> whole = Mux(kWidth, kHeight, FiveFrames(), 0);
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    ExpectRefused(std::vector<uint8_t>(whole.begin(), whole.begin() + long(length)), L"");
  }
}

TEST_F(WebpDecoderTest, WhatIsNotAWebpIsRefused) {
  const std::vector<std::string> files = {
      "GIF89a\x01\x00\x01\x00\x00\x00\x00;",
      "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR",
      std::string("RIFF\x04\x00\x00\x00WEBP", 12),
      std::string("RIFF\x14\x00\x00\x00WEBPVP8 \x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 28),
      std::string("RIFF\x14\x00\x00\x00WAVEfmt \x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 28),
  };
  for (const std::string &file : files) {
    SCOPED_TRACE(file.substr(0, 4));
    ExpectRefused(std::vector<uint8_t>(file.begin(), file.end()), L"");
  }
}

// The top-level chunks after the RIFF header: each one's offset, type and size.
struct Chunk {
  size_t at;
  std::string type;
  uint32_t size;
};

uint32_t Little32(const uint8_t *at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void PutLittle(uint8_t *at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    at[i] = uint8_t(value >> (8 * i));
}

std::vector<Chunk> Chunks(const std::vector<uint8_t> &file, size_t from = 12, size_t to = 0) {
  std::vector<Chunk> chunks;
  to = to ? to : file.size();
  for (size_t at = from; at + 8 <= to;) {
    const uint32_t size = Little32(&file[at + 4]);
    chunks.push_back({at, std::string(file.begin() + long(at), file.begin() + long(at) + 4), size});
    at += 8 + size + (size & 1);
  }
  return chunks;
}

std::vector<Chunk> Frames(const std::vector<uint8_t> &file) {
  std::vector<Chunk> frames;
  for (const Chunk &chunk : Chunks(file))
    if (chunk.type == "ANMF")
      frames.push_back(chunk);
  return frames;
}

// The image chunk inside a frame (after its 16 bytes of placement).
Chunk FrameImageChunk(const std::vector<uint8_t> &file, const Chunk &frame) {
  for (const Chunk &chunk : Chunks(file, frame.at + 8 + 16, frame.at + 8 + frame.size))
    if (chunk.type == "VP8L" || chunk.type == "VP8 ")
      return chunk;
  return {0, "", 0};
}

void DamageImage(std::vector<uint8_t> &file, unsigned frame) {
  const Chunk image = FrameImageChunk(file, Frames(file)[frame]);
  ASSERT_EQ(image.type, "VP8L");
  // Past the image's header, which the demuxer reads, its codes are nonsense.
  for (size_t i = image.at + 8 + 5; i < image.at + 8 + image.size; ++i)
    file[i] = 0xFF;
}

TEST_F(WebpDecoderTest, AnUnknownChunkIsPassedOver) {
  std::vector<uint8_t> file = Mux(kWidth, kHeight, FiveFrames(), 0);
  const uint8_t unknown[] = {'Z', 'Z', 'Z', 'Z', 3, 0, 0, 0, 1, 2, 3, 0};
  file.insert(file.begin() + long(Frames(file)[2].at), unknown, unknown + sizeof unknown);
  PutLittle(&file[4], uint32_t(file.size() - 8), 4);
  const std::vector<std::vector<uint8_t>> expected = Composed(kWidth, kHeight, FiveFrames());
  WebpAnimation webp;
  RecordingLog log;
  ASSERT_EQ(OpenWebpFile(webp, Write(file), log), AnimationOutcome::kAnimated);
  ASSERT_EQ(webp.FrameCount(), 5u);
  for (unsigned i = 0; i < 5; ++i) {
    ASSERT_TRUE(webp.DecodeFrame(i));
    EXPECT_EQ(FirstShownDifference(webp.FrameImage(), expected[i]), -1) << "frame " << i;
  }
}

TEST_F(WebpDecoderTest, DamagedStructureIsRefused) {
  const std::vector<uint8_t> whole = Mux(kWidth, kHeight, FiveFrames(), 0);
  {
    SCOPED_TRACE("a chunk longer than the file");
    std::vector<uint8_t> file = whole;
    const Chunk last = Frames(file).back();
    PutLittle(&file[last.at + 4], last.size + 64, 4);
    ExpectRefused(file, L"");
  }
  {
    SCOPED_TRACE("a frame reaching past the canvas");
    std::vector<uint8_t> file = whole;
    PutLittle(&file[Frames(file)[2].at + 8], 8, 3);  // x = 16 for 12 pixels of 24
    ExpectRefused(file, L"");
  }
  {
    SCOPED_TRACE("a frame's image header damaged");
    std::vector<uint8_t> file = whole;
    file[FrameImageChunk(file, Frames(file)[3]).at + 8] = 0;  // the lossless signature
    ExpectRefused(file, L"");
  }
  {
    SCOPED_TRACE("the animation chunk missing");
    std::vector<uint8_t> file = whole;
    for (const Chunk &chunk : Chunks(file))
      if (chunk.type == "ANIM")
        std::memcpy(&file[chunk.at], "ZZZZ", 4);
    ExpectRefused(file, L"");
  }
}

// A frame that does not decode fails, and so does every frame after it, composed on it;
// the frames before it still decode.
TEST_F(WebpDecoderTest, AFrameThatDoesNotDecodeFailsAndTheFramesAfterIt) {
  std::vector<uint8_t> file = Mux(kWidth, kHeight, FiveFrames(), 0);
  DamageImage(file, 2);
  const std::vector<std::vector<uint8_t>> expected = Composed(kWidth, kHeight, FiveFrames());
  WebpAnimation webp;
  RecordingLog log;
  ASSERT_EQ(OpenWebpFile(webp, Write(file), log), AnimationOutcome::kAnimated);
  EXPECT_TRUE(webp.DecodeFrame(0));
  EXPECT_TRUE(webp.DecodeFrame(1));
  EXPECT_FALSE(webp.DecodeFrame(2));
  EXPECT_FALSE(webp.DecodeFrame(3));
  EXPECT_FALSE(webp.DecodeFrame(4));
  EXPECT_NE(webp.FrameImage(), nullptr);
  ASSERT_TRUE(webp.DecodeFrame(1));
  EXPECT_EQ(FirstShownDifference(webp.FrameImage(), expected[1]), -1);

  std::vector<unsigned> failed;
  webp.DecodeEveryFrame(failed);
  EXPECT_EQ(failed, (std::vector<unsigned>{2, 3, 4}));
  EXPECT_EQ(FirstShownDifference(webp.FrameImage(), expected[0]), -1);
  EXPECT_TRUE(log.Silent());
}

TEST_F(WebpDecoderTest, AFirstFrameThatDoesNotDecodeLeavesATransparentCanvas) {
  std::vector<uint8_t> file = Mux(kWidth, kHeight, FiveFrames(), 0);
  DamageImage(file, 0);
  WebpAnimation webp;
  RecordingLog log;
  ASSERT_EQ(OpenWebpFile(webp, Write(file), log), AnimationOutcome::kAnimated);
  EXPECT_FALSE(webp.DecodeFrame(0));
  ASSERT_NE(webp.FrameImage(), nullptr);
  PixelBuffer pixels;
  webp.CopyFrameImage(pixels);
  EXPECT_EQ(pixels, PixelBuffer(size_t(kWidth) * kHeight * 4, 0));
  EXPECT_FALSE(webp.DecodeFrame(1));
}

// A still's canvas is its picture's size, checked as an animation's is.
TEST_F(WebpDecoderTest, AStillBeyondTheLimitIsRefused) {
  const std::vector<uint8_t> file = webpfiles::EncodeStill(webpfiles::Pattern(4097, 2, 0), true);
  ASSERT_FALSE(file.empty());
  ExpectRefused(file, L"ZorbanuBitmapImage: Warning, bad texture dimensions 4097 x 2 in " +
                          folder_.WideFile("picture.webp"));
}

// Bytes the host's file reader gave, on its heap, go back to it: at once when the file is
// refused, else at a Release or when the decoder goes.
TEST_F(WebpDecoderTest, BytesReadByTheHostGoBackToItsHeap) {
  const std::vector<uint8_t> whole = Mux(kWidth, kHeight, FiveFrames(), 0);
  std::vector<uint8_t> damage = whole;
  DamageImage(damage, 3);
  const std::vector<uint8_t> damaged = damage;
  const std::vector<uint8_t> truncated(whole.begin(), whole.begin() + long(whole.size() / 2));
  const size_t start = MainAllocator->LiveBytes();
  for (const std::vector<uint8_t> *file : {&whole, &damaged, &truncated}) {
    const std::wstring path = Write(*file);
    for (bool release : {true, false}) {
      {
        WebpAnimation webp;
        RecordingLog log;
        const AnimationOutcome outcome = OpenWebpFile(webp, path, log, RunsOn::kCallingThread, Heap::kHost);
        if (file == &truncated) {
          EXPECT_EQ(outcome, AnimationOutcome::kFailed);
          EXPECT_EQ(MainAllocator->LiveBytes(), start);
          continue;
        }
        ASSERT_EQ(outcome, AnimationOutcome::kAnimated);
        EXPECT_EQ(MainAllocator->LiveBytes(), start + file->size());
        std::vector<unsigned> failed;
        webp.DecodeEveryFrame(failed);
        EXPECT_EQ(failed.empty(), file == &whole);
        if (release) {
          webp.Release();
          EXPECT_EQ(MainAllocator->LiveBytes(), start);
        }
      }
      EXPECT_EQ(MainAllocator->LiveBytes(), start);
    }
  }
}

struct SizeCase {
  const char *name;
  unsigned width;
  unsigned height;
  unsigned frames;
  bool fits;
};

void PrintTo(const SizeCase &size, std::ostream *out) {
  *out << size.name;
}

class WebpSizeTest : public WebpDecoderTest, public ::testing::WithParamInterface<SizeCase> {};

std::wstring Text(const std::string &ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// The canvas is checked from the file's header before any canvas is taken: at most 4096 a
// side, and every frame's pixels within 32 bits.
TEST_P(WebpSizeTest, CanvasAndFrameCountWithinTheLimits) {
  const SizeCase &size = GetParam();
  std::vector<webpfiles::Frame> frames(size.frames);
  for (unsigned i = 0; i < size.frames; ++i)
    frames[i].still = webpfiles::EncodeStill(webpfiles::Pattern(2, 2, i), true);
  const std::vector<uint8_t> file = webpfiles::MuxAnimation(size.width, size.height, frames, 0);
  ASSERT_FALSE(file.empty());
  const std::wstring path = Write(file);
  WebpAnimation webp;
  RecordingLog log;
  const AnimationOutcome outcome = OpenWebpFile(webp, path, log);
  if (size.fits) {
    EXPECT_EQ(outcome, AnimationOutcome::kAnimated);
    EXPECT_TRUE(log.Silent());
    EXPECT_EQ(webp.FrameCount(), size.frames);
    if (size.frames == 2) {
      EXPECT_TRUE(webp.DecodeFrame(1));
    }
    return;
  }
  EXPECT_EQ(outcome, AnimationOutcome::kFailed);
  const uint64_t all = uint64_t(size.width) * size.height * size.frames * 4;
  const std::wstring line =
      size.width > kMaxAnimationSide || size.height > kMaxAnimationSide
          ? L"ZorbanuBitmapImage: Warning, bad texture dimensions " + Text(std::to_string(size.width)) +
                L" x " + Text(std::to_string(size.height)) + L" in " + path
          : L"ZorbanuBitmapImage: Warning, webp " + path +
                L" overflowed maximum pointer size and was not loaded (" + Text(std::to_string(all)) +
                L" > " + Text(std::to_string(uint32_t(all))) + L")";
  EXPECT_EQ(log.lines, std::vector<std::wstring>{line});
  EXPECT_TRUE(log.warnings.empty());
  EXPECT_EQ(webp.FrameImage(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Limits, WebpSizeTest,
                         ::testing::Values(SizeCase{"SideAtTheLimit", 4096, 4096, 2, true},
                                           SizeCase{"WidthBeyond", 4097, 16, 2, false},
                                           SizeCase{"HeightBeyond", 16, 4097, 2, false},
                                           SizeCase{"FarBeyond", 16383, 16383, 2, false},
                                           SizeCase{"FramesAtTheLimit", 4096, 4096, 63, true},
                                           SizeCase{"FramesBeyond", 4096, 4096, 64, false}),
                         [](const ::testing::TestParamInfo<SizeCase> &info) { return info.param.name; });

}  // namespace
