// Damaged animations: each shows its default image with one warning, found by Open without
// decoding; a frame whose data cannot be decoded fails only that frame; any cut of a file
// opens as a still picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/PictureLoadJob.h"
#include "tests/apng/ApngFixtures.h"

namespace {

using apngwriter::Chunk;
using apngwriter::Frame;
using apngwriter::Image;
using apngwriter::Put32;
using apngwriter::SolidFrame;

// Colours are 0xRRGGBBAA, the order in which PixelAt packs a pixel.
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0x00FF00FF;
constexpr uint32_t kBlue = 0x0000FFFF;

// A 2 x 1 canvas of three frames: red (the default image), blue on the right, green on the
// left. Its chunks: 0 IHDR, 1 acTL, 2 fcTL 0, 3 IDAT, 4 fcTL 1, 5 fdAT 2, 6 fcTL 3,
// 7 fdAT 4, 8 IEND.
Image ThreeFrames() {
  Image image;
  image.width = 2;
  image.height = 1;
  image.frames.push_back(SolidFrame(0, 0, 2, 1, kRed));
  // Each frame has its own colour, so a pixel tells which frame drew it. Frame 2 leaves the right
  // pixel alone, which then shows what frame 1 left there.
  image.frames.push_back(SolidFrame(1, 0, 1, 1, kBlue));
  image.frames.push_back(SolidFrame(0, 0, 1, 1, kGreen));
  return image;
}

// Numbers fcTL and fdAT chunks again from 0 in file order.
void Renumber(std::vector<Chunk> &chunks) {
  uint32_t sequence = 0;
  for (Chunk &chunk : chunks) {
    // Both kinds count in one sequence and IDAT has no number, so a chunk put in or taken out
    // shifts every number after it. Untouched, ThreeFrames gives 0 and 1 to the first two fcTL,
    // then 2, 3 and 4.
    if (chunk.type == "fcTL" || chunk.type == "fdAT")
      Put32(chunk.data, 0, sequence++);
  }
}

// A well-formed fdAT to insert where none belongs: it carries frame 1's compressed pixels, so its
// place in the file is what is wrong and not its data.
Chunk FrameData(uint32_t sequence) {
  Chunk chunk{"fdAT", {0, 0, 0, 0}};
  Put32(chunk.data, 0, sequence);
  const std::vector<Chunk> blue = apngwriter::Chunks(ThreeFrames());
  // Skips the four bytes of chunk 5's own sequence number; the new number already stands in front.
  chunk.data.insert(chunk.data.end(), blue[5].data.begin() + 4, blue[5].data.end());
  return chunk;
}

// Flips a bit of the CRC of the nth chunk of type in a file's bytes.
void BreakCrc(std::vector<uint8_t> &bytes, const std::string &type, int nth) {
  // The first chunk follows the 8-byte PNG signature.
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                            uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    // nth counts from 0 and goes down only on a chunk of the wanted type, because && stops at the
    // first false side. "fcTL" with 1 therefore picks frame 1's control, chunk 4.
    if (std::string(bytes.begin() + at + 4, bytes.begin() + at + 8) == type && nth-- == 0) {
      // The CRC comes after the length, the type and the data; its last byte is changed, so the
      // chunk's length and content still read as before.
      bytes[at + 8 + length + 3] ^= 1;
      return;
    }
    // 12 is the length, type and CRC fields, four bytes each.
    at += 12 + length;
  }
  // Without this failure a wrong type or count would leave the file whole, and the case would test
  // nothing.
  ADD_FAILURE() << "no such chunk " << type;
}

// A case sets one of the two functions and leaves the other null. damage edits chunks before
// Serialise, which then writes lengths and CRCs that fit the edit; damageBytes works on the
// finished file, for faults that Serialise would not write.
struct DamageCase {
  const char *name;
  std::function<void(std::vector<Chunk> &)> damage;
  std::function<void(std::vector<uint8_t> &)> damageBytes;
};

// Open starts a new log each time, so the counts a test checks belong to the last file alone. The
// animation is reused, so each Open must also replace what the file before left in it.
class ApngHostileTest : public ::testing::Test {
protected:
  AnimationOutcome Open(const std::vector<uint8_t> &bytes) {
    log = RecordingLog();
    return OpenApng(animation, folder, "hostile.png", bytes, log);
  }

  TempFolder folder{"apng-hostile"};
  ApngAnimation animation;
  RecordingLog log;
};

TEST_F(ApngHostileTest, ADamagedAnimationShowsItsDefaultImageWithOneWarning) {
  // Makes a damage that overwrites one 32-bit field. In fcTL the offsets are 0 sequence number, 4
  // width, 8 height, 12 x and 16 y; in acTL, 0 is the frame count. The inner lambda copies its
  // values because it outlives this call's parameters.
  const auto frameField = [](size_t chunk, size_t at, uint32_t value) {
    return [=](std::vector<Chunk> &chunks) { Put32(chunks[chunk].data, at, value); };
  };
  // The wrapping cases make x + width 0xFFFFFFFF + 1 or 1 + 0xFFFFFFFF. Both are 0 in 32 bits, so
  // a plain sum would seem to fit the canvas of width 2. The last case sets the second byte of
  // IDAT's length, after the signature, IHDR (25 bytes), acTL (20) and fcTL (38): that claims at
  // least 0x100000 bytes.
  const DamageCase cases[] = {
      {"sequence skips a number", frameField(5, 0, 3), nullptr},
      {"sequence repeats a number", frameField(4, 0, 0), nullptr},
      {"sequence starts at 1", frameField(2, 0, 1), nullptr},
      {"sequence out of order", [](std::vector<Chunk> &c) { Put32(c[6].data, 0, 4), Put32(c[7].data, 0, 3); },
       nullptr},
      {"region past the right edge", frameField(4, 12, 2), nullptr},
      {"region past the bottom", frameField(4, 16, 1), nullptr},
      {"offset that wraps around", frameField(4, 12, 0xFFFFFFFF), nullptr},
      {"width that wraps around", frameField(4, 4, 0xFFFFFFFF), nullptr},
      {"empty region", frameField(4, 8, 0), nullptr},
      {"first frame not the whole canvas", frameField(2, 4, 1), nullptr},
      {"first frame moved", [](std::vector<Chunk> &c) { Put32(c[2].data, 4, 1), Put32(c[2].data, 12, 1); },
       nullptr},
      {"unknown dispose", [](std::vector<Chunk> &c) { c[4].data[24] = 3; }, nullptr},
      {"unknown blend", [](std::vector<Chunk> &c) { c[4].data[25] = 2; }, nullptr},
      {"more frames counted than there are", frameField(1, 0, 4), nullptr},
      {"fewer frames counted than there are", frameField(1, 0, 2), nullptr},
      {"no frames counted", frameField(1, 0, 0), nullptr},
      {"a frame without data", [](std::vector<Chunk> &c) { c.erase(c.begin() + 7); }, nullptr},
      {"frame data for the default image",
       [](std::vector<Chunk> &c) { c.insert(c.begin() + 4, FrameData(0)), Renumber(c); }, nullptr},
      {"frame data before the image data",
       [](std::vector<Chunk> &c) { c.insert(c.begin() + 3, FrameData(0)), Renumber(c); }, nullptr},
      {"frame data before any frame",
       [](std::vector<Chunk> &c) {
         // With frame 0's fcTL gone, index 3 is the place right after IDAT and before the first
         // fcTL left.
         c.erase(c.begin() + 2);
         c.insert(c.begin() + 3, FrameData(0));
         Renumber(c);
       },
       nullptr},
      {"two frames before the image data",
       [](std::vector<Chunk> &c) {
         c.insert(c.begin() + 2, c[2]);
         // The count follows the added fcTL, 4 for 4, and Renumber mends the sequence, so neither
         // of these is what makes the file fail.
         Put32(c[1].data, 0, 4);
         Renumber(c);
       },
       nullptr},
      {"frame control before acTL", [](std::vector<Chunk> &c) { std::swap(c[1], c[2]); }, nullptr},
      {"a second acTL", [](std::vector<Chunk> &c) { c.insert(c.begin() + 2, c[1]); }, nullptr},
      {"frame control too short", [](std::vector<Chunk> &c) { c[4].data.resize(25); }, nullptr},
      {"frame control too long", [](std::vector<Chunk> &c) { c[4].data.push_back(0); }, nullptr},
      {"acTL too short", [](std::vector<Chunk> &c) { c[1].data.resize(7); }, nullptr},
      {"frame data shorter than its sequence number", [](std::vector<Chunk> &c) { c[5].data.resize(3); },
       nullptr},
      {"image data after a frame", [](std::vector<Chunk> &c) { c.insert(c.begin() + 5, c[3]); }, nullptr},
      {"no IEND", [](std::vector<Chunk> &c) { c.pop_back(); }, nullptr},
      {"no image data", [](std::vector<Chunk> &c) { c.erase(c.begin() + 3); }, nullptr},
      {"unknown bit depth", [](std::vector<Chunk> &c) { c[0].data[8] = 3; }, nullptr},
      {"palette image without a palette", [](std::vector<Chunk> &c) { c[0].data[9] = 3; }, nullptr},
      {"acTL CRC", nullptr, [](std::vector<uint8_t> &b) { BreakCrc(b, "acTL", 0); }},
      {"fcTL CRC", nullptr, [](std::vector<uint8_t> &b) { BreakCrc(b, "fcTL", 1); }},
      {"fdAT CRC", nullptr, [](std::vector<uint8_t> &b) { BreakCrc(b, "fdAT", 1); }},
      {"chunk longer than the file", nullptr,
       [](std::vector<uint8_t> &b) { b[8 + 25 + 20 + 38 + 1] = 0x10; }},
  };
  for (const DamageCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that damages do not add up.
    std::vector<Chunk> chunks = apngwriter::Chunks(ThreeFrames());
    if (c.damage)
      c.damage(chunks);
    std::vector<uint8_t> bytes = apngwriter::Serialise(chunks);
    if (c.damageBytes)
      c.damageBytes(bytes);
    // The warning is due only for a file that still announces an animation; a damage that hid acTL
    // would make the checks below meaningless.
    ASSERT_TRUE(IsAnimatedPng(bytes.data(), bytes.size()));
    EXPECT_EQ(Open(bytes), AnimationOutcome::kSingleFrame);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0], L"ZorbanuBitmapImage: Warning, couldn't play animated png " +
                                   folder.WideFile("hostile.png") + L", showing its default image");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(animation.FrameCount(), 1u);
    EXPECT_EQ(animation.Plays(), 1u);
    // The default image, where the damage left it readable.
    if (animation.DecodeFrame(0)) {
      // Both pixels are red only while no later frame is drawn: frame 1 would turn the right one
      // blue, frame 2 the left one green.
      EXPECT_EQ(PixelAt(animation, 0, 0), kRed);
      EXPECT_EQ(PixelAt(animation, 1, 0), kRed);
    }
  }
}

// The case above accepts a default image that cannot be decoded. Here the damage, 7 in place of
// sequence number 2, lies after IDAT, so decoding has to succeed.
TEST_F(ApngHostileTest, TheDefaultImageOfADamagedAnimationDecodes) {
  std::vector<Chunk> chunks = apngwriter::Chunks(ThreeFrames());
  Put32(chunks[5].data, 0, 7);
  ASSERT_EQ(Open(apngwriter::Serialise(chunks)), AnimationOutcome::kSingleFrame);
  ASSERT_TRUE(animation.DecodeFrame(0));
  EXPECT_EQ(animation.Width(), 2u);
  EXPECT_EQ(PixelAt(animation, 1, 0), kRed);
}

// A damaged animation of a tall default image, its acTL's CRC broken: the default image
// decodes as a still picture, a row at a time.
std::vector<uint8_t> DamagedTallAnimation(uint32_t height) {
  Image image;
  image.width = 64;
  image.height = height;
  image.frames.push_back(SolidFrame(0, 0, 64, height, kRed));
  image.frames.push_back(SolidFrame(0, 0, 1, 1, kBlue));
  std::vector<uint8_t> bytes = apngwriter::Encode(image);
  BreakCrc(bytes, "acTL", 0);
  return bytes;
}

// A load that is given up stops the default image's decode at its next row check.
TEST_F(ApngHostileTest, TheDefaultImageOfADamagedAnimationStopsAtTheRowItIsAsked) {
  ASSERT_EQ(Open(DamagedTallAnimation(1024)), AnimationOutcome::kSingleFrame);
  ASSERT_EQ(log.warnings.size(), 1u);
  int asked = 0;
  EXPECT_FALSE(animation.DecodeFirstFrame([&] { return ++asked > 50; }));
  EXPECT_EQ(asked, 51);
  // Not stopped, it decodes whole.
  ASSERT_EQ(Open(DamagedTallAnimation(1024)), AnimationOutcome::kSingleFrame);
  asked = 0;
  ASSERT_TRUE(animation.DecodeFirstFrame([&] { return ++asked < 0; }));
  EXPECT_GE(asked, 1024);
  EXPECT_EQ(PixelAt(animation, 63, 1023), kRed);
}

// The load job hands its cancellation to that decode: cancelled, it keeps no picture.
TEST_F(ApngHostileTest, ACancelledLoadKeepsNoDefaultImage) {
  ASSERT_TRUE(apngwriter::WriteFile(folder.File("tall.png"), DamagedTallAnimation(256)));
  for (bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled);
    PictureLoadJob job(this, folder.WideFile("tall.png"), PictureKind::kPng, false);
    if (cancelled)
      job.Cancel();
    job.RunHere();
    ASSERT_TRUE(job.Done());
    EXPECT_EQ(job.result == PictureLoadJob::Result::kStill, !cancelled);
    EXPECT_EQ(job.still.pixels.empty(), cancelled);
  }
}

TEST_F(ApngHostileTest, AStillPictureClaimingAHugeCanvasTakesNoMemory) {
  // At four bytes a pixel, 100000 a side is 40,000,000,000 bytes. For the other two sides the
  // product cut to 32 bits is just 4, which would pass for a tiny picture.
  for (uint32_t side : {100000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(side);
    Image image = ThreeFrames();
    image.still = true;
    std::vector<Chunk> chunks = apngwriter::Chunks(image);
    Put32(chunks[0].data, 0, side);
    Put32(chunks[0].data, 4, side);
    // Open accepts the claimed size; the refusal comes from DecodeFrame, which leaves no frame
    // image behind.
    ASSERT_EQ(Open(apngwriter::Serialise(chunks)), AnimationOutcome::kSingleFrame);
    EXPECT_FALSE(animation.DecodeFrame(0));
    EXPECT_EQ(animation.FrameImage(), nullptr);
  }
}

TEST_F(ApngHostileTest, AFrameWhoseDataCannotBeDecodedFailsAlone) {
  const std::vector<uint8_t> garbage = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
  const std::vector<Chunk> good = apngwriter::Chunks(ThreeFrames());
  // Keeps the four bytes of the sequence number and three of the stream, so the chunk is still in
  // order for Open.
  std::vector<uint8_t> cut(good[5].data.begin(), good[5].data.begin() + 4 + 3);  // the zlib stream cut short
  // Sequence number 2, the one chunk 5 must carry: only the pixel data after it is bad.
  std::vector<uint8_t> bad = {0, 0, 0, 2};
  bad.insert(bad.end(), garbage.begin(), garbage.end());
  for (const std::vector<uint8_t> &data : {bad, cut}) {
    std::vector<Chunk> chunks = good;
    chunks[5].data = data;
    chunks[4].data[24] = 1;  // disposed to the background, had it been drawn
    // Still animated, since Open checks the chunks without inflating a frame's data.
    ASSERT_EQ(Open(apngwriter::Serialise(chunks)), AnimationOutcome::kAnimated);
    EXPECT_TRUE(log.warnings.empty());
    std::vector<unsigned> failed;
    // True although frame 1 failed: the failure is reported through the list, and the other frames
    // stay usable.
    EXPECT_TRUE(animation.DecodeEveryFrame(failed));
    EXPECT_EQ(failed, std::vector<unsigned>{1});
    ASSERT_TRUE(animation.DecodeFrame(0));
    EXPECT_FALSE(animation.DecodeFrame(1));
    EXPECT_EQ(PixelAt(animation, 1, 0), kRed);  // what the frame before left
    ASSERT_TRUE(animation.DecodeFrame(2));
    EXPECT_EQ(PixelAt(animation, 0, 0), kGreen);
    // Had frame 1's dispose been carried out, this pixel would be transparent.
    EXPECT_EQ(PixelAt(animation, 1, 0), kRed);  // a frame that drew nothing clears nothing
  }
}

TEST_F(ApngHostileTest, EveryCutOfAFileOpensAsAStillPicture) {
  Image image = ThreeFrames();
  // In the second file the default image is no frame of the animation, so the cuts also fall in a
  // file whose frames all come after IDAT.
  image.defaultIsFrame = false;
  image.defaultSamples = SolidFrame(0, 0, 2, 1, kBlue).samples;
  for (const Image &source : {ThreeFrames(), image}) {
    const std::vector<uint8_t> whole = apngwriter::Encode(source);
    // Starts with an empty file and ends one byte short of the whole, where just the end of IEND's
    // CRC is missing.
    for (size_t size = 0; size < whole.size(); ++size) {
      SCOPED_TRACE(size);
      const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + size);
      EXPECT_EQ(Open(bytes), AnimationOutcome::kSingleFrame);
      // The warning depends on how far the cut lets acTL be seen: 39 bytes end inside its type and
      // give none, 43 bytes include the type and give one.
      EXPECT_EQ(log.warnings.size(), IsAnimatedPng(bytes.data(), bytes.size()) ? 1u : 0u);
      EXPECT_TRUE(log.lines.empty());
      // Whether a picture comes out depends on how much of IDAT the cut left, so a failure is
      // accepted here.
      if (animation.DecodeFrame(0)) {
        EXPECT_EQ(animation.Width(), 2u);
      }
    }
    // The whole file plays, which shows that the cuts alone made the others still pictures.
    EXPECT_EQ(Open(whole), AnimationOutcome::kAnimated);
  }
}

}  // namespace
