// Pictures written at build time by Debian's webp tools (img2webp, webpmux, gif2webp,
// cwebp): the decoder shows each frame exactly as the reference, libwebp's anim_dump,
// composes it (and each still as dwebp decodes it), with the file's frame times and loops.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/webp/OpenWebp.h"

namespace {

const std::string kFixtures = KUDOVANE_WEBP_FIXTURES;

// The RGBA pixels of a PAM file as anim_dump and dwebp write it; empty if unreadable.
std::vector<uint8_t> ReadPam(const std::string &path, unsigned width, unsigned height) {
  // A file that cannot be opened reads as an empty string, which fails the header comparison
  // below, so a missing file needs no check of its own.
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole header is built from the expected size and compared as text, so a picture of other
  // dimensions is refused just like a damaged one.
  const std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  // The length must match exactly: a 40 by 30 picture needs 4800 bytes after the header, and a
  // truncated file or trailing bytes give an empty result.
  if (file.compare(0, header.size(), header) != 0 ||
      file.size() != header.size() + size_t(width) * height * 4)
    return {};
  return std::vector<uint8_t>(file.begin() + long(header.size()), file.end());
}

// The frame index is padded to four digits, so frame 3 is dump_0003.pam in the fixture's own
// directory.
std::string DumpOf(const std::string &name, unsigned frame) {
  char number[8];
  std::snprintf(number, sizeof number, "%04u", frame);
  return kFixtures + "/" + name + "/dump_" + number + ".pam";
}

// What a fixture is expected to hold. The number of durations is also the expected frame count,
// and exactly one duration marks a still, for which neither the duration nor plays is compared.
struct Fixture {
  const char *name;
  unsigned width;
  unsigned height;
  std::vector<uint64_t> durations;  // milliseconds, as the tool was told
  uint32_t plays;
};

// GoogleTest finds this by argument-dependent lookup and prints the fixture's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const Fixture &fixture, std::ostream *out) {
  *out << fixture.name;
}

class WebpReferenceTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(WebpReferenceTest, EveryFrameShowsAsAnimDumpComposesIt) {
  const Fixture &fixture = GetParam();
  const std::string file = kFixtures + "/" + fixture.name + ".webp";
  WebpAnimation webp;
  RecordingLog log;
  const bool still = fixture.durations.size() == 1;
  // The path is widened byte by byte, so the fixture directory and names need to be ASCII.
  ASSERT_EQ(OpenWebpFile(webp, std::wstring(file.begin(), file.end()), log),
            still ? AnimationOutcome::kSingleFrame : AnimationOutcome::kAnimated);
  EXPECT_TRUE(log.Silent());
  ASSERT_EQ(webp.Width(), fixture.width);
  ASSERT_EQ(webp.Height(), fixture.height);
  ASSERT_EQ(webp.FrameCount(), fixture.durations.size());

  std::vector<uint64_t> times;
  // Milliseconds become nanoseconds, 40 to 40000000, and pass through ShownFrameTime, so the
  // comparison is with the time a frame is shown for, not the raw stored one.
  for (uint64_t duration : fixture.durations)
    times.push_back(ShownFrameTime(duration * 1000000));
  if (!still) {
    EXPECT_EQ(webp.FrameTimes(), times);
    EXPECT_EQ(webp.Plays(), fixture.plays);
  }

  for (unsigned i = 0; i < webp.FrameCount(); ++i) {
    const std::vector<uint8_t> reference = ReadPam(DumpOf(fixture.name, i), fixture.width, fixture.height);
    // Stops here because an empty reference holds no pixels to compare the frame with.
    ASSERT_FALSE(reference.empty()) << DumpOf(fixture.name, i);
    ASSERT_TRUE(webp.DecodeFrame(i)) << "frame " << i;
    EXPECT_EQ(FirstShownDifference(webp.FrameImage(), reference), -1) << "frame " << i;
  }
  // No dump may exist one past the last frame: with four frames, dump_0004.pam must not read as a
  // picture. This catches a decoder that reports fewer frames than the reference composed.
  EXPECT_TRUE(ReadPam(DumpOf(fixture.name, webp.FrameCount()), fixture.width, fixture.height).empty());

  if (still) {
    const std::vector<uint8_t> decoded =
        ReadPam(kFixtures + "/" + fixture.name + ".pam", fixture.width, fixture.height);
    ASSERT_FALSE(decoded.empty());
    // The loop above decoded only frame 0, so FrameImage still holds it. Here every byte must
    // equal the dwebp output, with no helper deciding what counts as a difference.
    EXPECT_EQ(std::vector<uint8_t>(webp.FrameImage(), webp.FrameImage() + decoded.size()), decoded);
  }
}

// Lossless frames over the whole canvas are the very pictures img2webp was given.
TEST(WebpReference, LosslessFramesAreTheirSourcePictures) {
  const std::string file = kFixtures + "/lossless-opaque.webp";
  WebpAnimation webp;
  RecordingLog log;
  ASSERT_EQ(OpenWebpFile(webp, std::wstring(file.begin(), file.end()), log), AnimationOutcome::kAnimated);
  for (unsigned i = 0; i < webp.FrameCount(); ++i) {
    const std::string source = kFixtures + "/work/opaque-" + std::to_string(i) + ".pam";
    // The size repeats that of the lossless-opaque entry in the fixture list below; if only one is
    // changed, ReadPam returns empty and the next assertion fails.
    const std::vector<uint8_t> picture = ReadPam(source, 40, 30);
    // Without this check a missing source would pass unnoticed, since zero bytes of the frame
    // would be compared with an empty vector.
    ASSERT_FALSE(picture.empty()) << source;
    ASSERT_TRUE(webp.DecodeFrame(i));
    EXPECT_EQ(std::vector<uint8_t>(webp.FrameImage(), webp.FrameImage() + picture.size()), picture) << i;
  }
}

// Each name serves as the file name, the dump directory and the test name. Sizes, durations and
// plays must agree with what the build-time tools were given, so change both together.
INSTANTIATE_TEST_SUITE_P(WebpTools, WebpReferenceTest,
                         ::testing::Values(Fixture{"lossless-opaque", 40, 30, {80, 80, 80, 80}, 3},
                                           Fixture{"lossless-alpha", 40, 30, {40, 40, 40, 40}, 0},
                                           Fixture{"lossy-opaque", 40, 30, {120, 120, 120, 120}, 1},
                                           Fixture{"lossy-alpha", 40, 30, {5, 5, 5, 5}, 2},
                                           Fixture{"mixed-binary-alpha", 32, 24, {10, 11, 250, 250, 250}, 0},
                                           Fixture{"mux-dispose-blend", 32, 24, {100, 0, 70, 90, 30, 200}, 5},
                                           // The GIF repeats twice after its first play: three plays.
                                           Fixture{"gif-lossy", 20, 16, {100, 200, 50, 100, 300}, 3},
                                           Fixture{"gif-lossless", 20, 16, {100, 200, 50, 100, 300}, 3},
                                           Fixture{"still-lossy", 33, 17, {0}, 1},
                                           Fixture{"still-lossy-alpha", 33, 17, {0}, 1},
                                           Fixture{"still-lossless-alpha", 33, 17, {0}, 1}),
                         [](const ::testing::TestParamInfo<Fixture> &info) {
                           // GoogleTest allows only letters, digits and underscores in test names,
                           // so lossless-opaque becomes lossless_opaque. Names must remain
                           // distinct after the replacement.
                           std::string name = info.param.name;
                           for (char &c : name)
                             if (c == '-')
                               c = '_';
                           return name;
                         });

}  // namespace
