// A WebP's load job, on the decode worker and in the host's call alike: a still decodes
// straight to the pixels libwebp's still decoder gives, a one-frame animation through the
// animation decoder, and a refused file tells the lines the animation decoder tells.
#include <gtest/gtest.h>

#include <webp/decode.h>

#include <string>
#include <vector>

#include "hostlib/HostLib.h"
#include "image/LogLines.h"
#include "image/PictureLoadJob.h"
#include "tests/support/TempFolder.h"
#include "tests/webp/WebpFiles.h"

namespace {

using webpfiles::Alpha;
using webpfiles::Picture;

// libwebp's own still decode of bytes; empty if it refuses them.
// A picture's pixels as plain bytes, to compare with what a test expects.
std::vector<uint8_t> Plain(const PixelBuffer &pixels) {
  return std::vector<uint8_t>(pixels.begin(), pixels.end());
}

std::vector<uint8_t> StillPixels(const std::vector<uint8_t> &bytes) {
  int width = 0;
  int height = 0;
  uint8_t *decoded = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
  if (!decoded)
    return {};
  std::vector<uint8_t> pixels(decoded, decoded + size_t(width) * height * 4);
  WebPFree(decoded);
  return pixels;
}

// A lossless still whose container reads but whose picture data does not decode.
std::vector<uint8_t> UndecodableStill() {
  std::vector<uint8_t> bytes = webpfiles::EncodeStill(webpfiles::Pattern(37, 23, 4), true);
  // RIFF header, VP8L chunk header, signature byte and the packed size stay.
  for (size_t i = 12 + 8 + 5; i < bytes.size(); ++i)
    bytes[i] = 0xFF;
  return bytes;
}

// One frame smaller than its canvas, placed within it.
std::vector<uint8_t> OneFrameAnimation() {
  webpfiles::Frame frame;
  frame.still = webpfiles::EncodeStill(webpfiles::Pattern(20, 10, 2, Alpha::kBinary), true);
  frame.x = 4;
  frame.y = 6;
  return webpfiles::MuxAnimation(30, 20, {frame}, 0);
}

struct Site {
  const char *name;
  LoadSite (*site)();
};

void PrintTo(const Site &site, std::ostream *out) {
  *out << site.name;
}

const Site kSites[] = {
    {"Worker", [] { return LoadSite::Worker(); }},
    {"CallingThread", [] { return LoadSite::CallingThread(Heap::kHost); }},
};

class WebpLoadTest : public ::testing::TestWithParam<Site> {
protected:
  void SetUp() override { hostlib::LogClear(); }

  // Writes bytes to the test's WebP and loads it where the case says; the job, Done, its
  // lines logged.
  std::shared_ptr<PictureLoadJob> Load(const std::vector<uint8_t> &bytes) {
    EXPECT_TRUE(webpfiles::WriteFile(folder_.File("picture.webp"), bytes));
    auto job = std::make_shared<PictureLoadJob>(nullptr, Path(), PictureKind::kWebp, true, GetParam().site());
    job->RunHere();
    EXPECT_TRUE(job->Done());
    job->FlushLog();
    return job;
  }
  std::wstring Path() const { return folder_.WideFile("picture.webp"); }

  // The one line the load logged, and whether as a warning.
  void ExpectOneLine(const std::wstring &line, bool warning) {
    ASSERT_EQ(hostlib::LogCount(), 1);
    EXPECT_EQ(hostlib::LogText(0), line);
    EXPECT_EQ(hostlib::LogLineKind(0), warning ? hostlib::kLogWarning : hostlib::kLogInfo);
  }

  TempFolder folder_{"webp-load"};
};

// A still is the picture libwebp's still decoder makes of it (lossless, the picture itself).
TEST_P(WebpLoadTest, AStillIsItsStillDecode) {
  const struct {
    Alpha alpha;
    bool lossless;
  } stills[] = {{Alpha::kOpaque, true}, {Alpha::kSoft, true}, {Alpha::kOpaque, false}, {Alpha::kSoft, false}};
  for (const auto &still : stills) {
    SCOPED_TRACE(std::to_string(int(still.alpha)) + (still.lossless ? " lossless" : " lossy"));
    hostlib::LogClear();
    const Picture picture = webpfiles::Pattern(37, 23, 9, still.alpha);
    const std::vector<uint8_t> bytes = webpfiles::EncodeStill(picture, still.lossless);
    const auto job = Load(bytes);
    ASSERT_EQ(job->result, PictureLoadJob::Result::kStill);
    EXPECT_EQ(job->still.width, 37u);
    EXPECT_EQ(job->still.height, 23u);
    EXPECT_EQ(Plain(job->still.pixels), StillPixels(bytes));
    if (still.lossless) {
      EXPECT_EQ(Plain(job->still.pixels), picture.rgba);
    }
    EXPECT_EQ(job->animation, nullptr);
    EXPECT_EQ(hostlib::LogCount(), 0);
  }
}

// An animation of one frame is its composed canvas: the frame where it is placed, transparent
// around it.
TEST_P(WebpLoadTest, AOneFrameAnimationIsItsCanvas) {
  const auto job = Load(OneFrameAnimation());
  ASSERT_EQ(job->result, PictureLoadJob::Result::kStill);
  ASSERT_EQ(job->still.width, 30u);
  ASSERT_EQ(job->still.height, 20u);
  const Picture frame = webpfiles::Pattern(20, 10, 2, Alpha::kBinary);
  for (unsigned y = 0; y < 20; ++y) {
    for (unsigned x = 0; x < 30; ++x) {
      const uint8_t *shown = &job->still.pixels[(size_t(y) * 30 + x) * 4];
      const bool inFrame = x >= 4 && x < 24 && y >= 6 && y < 16;
      const uint8_t alpha = inFrame ? frame.rgba[((size_t(y) - 6) * 20 + x - 4) * 4 + 3] : 0;
      ASSERT_EQ(shown[3], alpha) << x << "," << y;
    }
  }
  EXPECT_EQ(hostlib::LogCount(), 0);
}

// Alpha data a lossy still's header does not announce is passed over, as by the animation
// decoder: the still shows opaque.
TEST_P(WebpLoadTest, AlphaTheHeaderDoesNotAnnounceIsPassedOver) {
  std::vector<uint8_t> bytes = webpfiles::EncodeStill(webpfiles::Pattern(37, 23, 9, Alpha::kSoft), false);
  // RIFF header, then the VP8X chunk's header and its flags, alpha among them.
  constexpr size_t kFlags = 12 + 8;
  constexpr uint8_t kAlphaFlag = 0x10;
  ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "VP8X");
  ASSERT_NE(bytes[kFlags] & kAlphaFlag, 0);
  bytes[kFlags] &= uint8_t(~kAlphaFlag);
  const auto job = Load(bytes);
  ASSERT_EQ(job->result, PictureLoadJob::Result::kStill);
  ASSERT_EQ(job->still.pixels.size(), size_t(37) * 23 * 4);
  for (size_t i = 3; i < job->still.pixels.size(); i += 4)
    ASSERT_EQ(job->still.pixels[i], 255) << i / 4;
  EXPECT_EQ(hostlib::LogCount(), 0);
}

// Refused stills tell what the animation decoder tells of them: a damaged container and a
// picture beyond the limit as lines, a picture that does not decode as a warning.
TEST_P(WebpLoadTest, ARefusedStillTellsWhy) {
  std::vector<uint8_t> cut = webpfiles::EncodeStill(webpfiles::Pattern(37, 23, 9), true);
  cut.resize(cut.size() - 5);
  const std::vector<uint8_t> undecodable = UndecodableStill();
  ASSERT_TRUE(StillPixels(undecodable).empty());
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
    std::wstring line;
    bool warning;
  } refused[] = {
      {"cut", cut, WebpCorruptLine(Path().c_str()), false},
      {"beyond the limit", webpfiles::EncodeStill(webpfiles::Pattern(4097, 2, 0), true),
       BadDimensionsLine(4097, 2, Path().c_str()), false},
      {"undecodable", undecodable, NoTextureLine(Path().c_str()), true},
  };
  for (const auto &still : refused) {
    SCOPED_TRACE(still.name);
    hostlib::LogClear();
    const auto job = Load(still.bytes);
    EXPECT_EQ(job->result, PictureLoadJob::Result::kFailed);
    EXPECT_TRUE(job->still.pixels.empty());
    ExpectOneLine(still.line, still.warning);
  }
}

INSTANTIATE_TEST_SUITE_P(Sites, WebpLoadTest, ::testing::ValuesIn(kSites),
                         [](const ::testing::TestParamInfo<Site> &info) { return info.param.name; });

}  // namespace
