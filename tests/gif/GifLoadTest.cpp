// The GIF path of the image loader, on files written by the tests themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "hostlib/HostLib.h"
#include "image/ZorbanuBitmapImage.h"
#include "image/gif/GifAnimation.h"
#include "tests/support/GifFiles.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempFolder.h"

namespace {

using gifwriter::Frame;
using gifwriter::Image;
using gifwriter::SolidFrame;

const std::vector<uint32_t> kPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// A 100 by 100 picture whose colour changes along the diagonals.
Frame PatternFrame() {
  Frame frame = SolidFrame(0, 0, 100, 100, 0);
  for (size_t i = 0; i < frame.indices.size(); ++i)
    frame.indices[i] = uint8_t((i / 100 + i % 100) % 3);
  frame.control = true;
  frame.delay = 10;
  return frame;
}

Image OneFrameImage() {
  Image image;
  image.width = 100;
  image.height = 100;
  image.palette = kPalette;
  image.frames.push_back(PatternFrame());
  return image;
}

Image TwoFrameImage() {
  Image image = OneFrameImage();
  image.frames.push_back(SolidFrame(0, 0, 100, 100, 3));
  return image;
}

std::wstring Widen(const std::string &text) {
  return std::wstring(text.begin(), text.end());
}

class GifLoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    hostlib::LogToStderr(false);
    hostlib::LogClear();
    startTextures = hostlib::LiveTextures();
  }
  void TearDown() override { hostlib::LogToStderr(true); }

  // Writes bytes to a file named after the test with the given extension; returns its path.
  std::wstring WriteFixture(const std::vector<uint8_t> &bytes, const std::string &extension = ".gif") {
    const std::string name =
        std::string("gif-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string fileName;
    for (char c : name + extension)
      fileName += (c == '/' ? '-' : c);
    const std::string path = fixtures.File(fileName);
    EXPECT_TRUE(gifwriter::WriteFile(path, bytes));
    return Widen(path);
  }

  // Points the loader at path and notes the allocator's live bytes before the load.
  void Load(const std::wstring &path) {
    loaded = path;
    startBytes = MainAllocator->LiveBytes();
    loader.Load(String(path.c_str()), LoadOptions());
  }

  std::vector<std::wstring> LogLines() const {
    std::vector<std::wstring> lines;
    for (int i = 0; i < hostlib::LogCount(); ++i)
      lines.push_back(hostlib::LogText(i));
    return lines;
  }

  void ExpectErrorTexture() const {
    const Texture *texture = loader.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(hostlib::TextureOrigin(texture), 0);
    EXPECT_EQ(texture->Width(), 32u);
    EXPECT_EQ(texture->Height(), 32u);
    const uint8_t *pixels = hostlib::TexturePixels(texture);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4), (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(loader.GetSize().x, 32.0f);
    EXPECT_EQ(loader.GetSize().y, 32.0f);
  }

  // The loader's texture shows PatternFrame's colours, opaque.
  void ExpectPatternTexture() const {
    const Texture *texture = loader.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(hostlib::TextureOrigin(texture), 0);
    ASSERT_EQ(texture->Width(), 100u);
    ASSERT_EQ(texture->Height(), 100u);
    const Frame frame = PatternFrame();
    const uint8_t *pixels = hostlib::TexturePixels(texture);
    int wrong = 0;
    for (size_t i = 0; i < frame.indices.size(); ++i) {
      const uint32_t colour = kPalette[frame.indices[i]];
      const uint8_t expected[4] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), 0xFF};
      wrong += std::equal(expected, expected + 4, pixels + i * 4) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ from the first frame";
    EXPECT_EQ(loader.GetSize().x, 100.0f);
    EXPECT_EQ(loader.GetSize().y, 100.0f);
  }

  TempFolder fixtures{"gif"};
  ZorbanuBitmapImage loader;
  std::wstring loaded;  // the path of the last Load
  size_t startBytes = 0;
  int startTextures = 0;
};

TEST_F(GifLoadTest, MultiFrameFileShowsItsFirstFrameAndHoldsFileAndOneFrame) {
  const std::vector<uint8_t> bytes = gifwriter::Encode(TwoFrameImage());
  Load(WriteFixture(bytes));

  EXPECT_EQ(LogLines(), std::vector<std::wstring>{});
  ExpectPatternTexture();
  EXPECT_EQ(hostlib::LiveTextures(), startTextures + 1);
  EXPECT_EQ(MainAllocator->LiveBytes(), startBytes + bytes.size() + 100 * 100 * 4);

  // A second load of the same file first lets go of everything the first one held.
  loader.Load(String(loaded.c_str()), LoadOptions());
  ExpectPatternTexture();
  EXPECT_EQ(hostlib::LiveTextures(), startTextures + 1);
  EXPECT_EQ(MainAllocator->LiveBytes(), startBytes + bytes.size() + 100 * 100 * 4);

  loader.Release();
  EXPECT_EQ(loader.GetTexture(), nullptr);
  EXPECT_EQ(hostlib::LiveTextures(), startTextures);
  EXPECT_EQ(MainAllocator->LiveBytes(), startBytes);
}

TEST_F(GifLoadTest, SingleFrameFileIsLoadedByTheHostAndHoldsNothing) {
  Load(WriteFixture(gifwriter::Encode(OneFrameImage())));

  EXPECT_EQ(LogLines(), std::vector<std::wstring>{});
  const Texture *texture = loader.GetTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(hostlib::TextureOrigin(texture), 1);
  EXPECT_EQ(loader.GetSize().x, 100.0f);
  EXPECT_EQ(loader.GetSize().y, 100.0f);
  EXPECT_EQ(MainAllocator->LiveBytes(), startBytes);
}

TEST_F(GifLoadTest, DamagedThirdFrameIsLoggedAndTheFirstFrameStillShown) {
  Image image = TwoFrameImage();
  Frame damaged = SolidFrame(0, 0, 100, 100, 2);
  damaged.damaged = true;
  image.frames.push_back(damaged);
  const std::wstring path = WriteFixture(gifwriter::Encode(image));
  Load(path);

  ASSERT_EQ(LogLines(),
            std::vector<std::wstring>{L"ZorbanuBitmapImage: Warning, couldn't decode frame 2 of " + path});
  EXPECT_EQ(hostlib::LogLineKind(0), hostlib::kLogInfo);
  ExpectPatternTexture();
}

std::wstring CorruptLineOf(const std::wstring &path) {
  return L"ZorbanuBitmapImage: Warning, couldn't initialise gif " + path + L", it is likely corrupt";
}

// The host's graphics, noting how many lines were logged when each texture was made.
class TextureOrderGraphics : public GraphicsSystem {
public:
  TextureOrderGraphics() : real_(GS) { GS = this; }
  ~TextureOrderGraphics() override { GS = real_; }

  Shader *CreatePixelShaderFromFile(const wchar_t *path) override {
    return real_->CreatePixelShaderFromFile(path);
  }
  Texture *CreateTexture(unsigned width, unsigned height, int colorFormat, const void *pixels,
                         bool buildMipMaps, bool isStatic) override {
    linesAtTexture.push_back(hostlib::LogCount());
    return real_->CreateTexture(width, height, colorFormat, pixels, buildMipMaps, isStatic);
  }
  Texture *CreateTextureFromFile(const wchar_t *path, bool buildMipMaps) override {
    return real_->CreateTextureFromFile(path, buildMipMaps);
  }
  Shader *GetCurrentPixelShader() override { return real_->GetCurrentPixelShader(); }
  void LoadPixelShader(Shader *shader) override { real_->LoadPixelShader(shader); }
  void DrawSprite(Texture *texture, uint32_t color, float x1, float y1, float x2, float y2) override {
    real_->DrawSprite(texture, color, x1, y1, x2, y2);
  }

  // For each texture made from pixels, the log lines there were by then.
  std::vector<int> linesAtTexture;

private:
  GraphicsSystem *real_;
};

// Without playing, the texture is made of frame 0's first decode, before the other frames
// are decoded (and their failures logged).
TEST_F(GifLoadTest, EveryFrameLoadMakesTheTextureBeforeDecodingTheOtherFrames) {
  Image image = TwoFrameImage();
  image.frames[1].damaged = true;
  image.frames.push_back(SolidFrame(0, 0, 100, 100, 2));
  const std::wstring path = WriteFixture(gifwriter::Encode(image));
  TextureOrderGraphics graphics;
  Load(path);

  EXPECT_EQ(graphics.linesAtTexture, std::vector<int>{0});
  ASSERT_EQ(LogLines(),
            std::vector<std::wstring>{L"ZorbanuBitmapImage: Warning, couldn't decode frame 1 of " + path});
  ExpectPatternTexture();
}

// What libnsgif 0.2.1 makes of files a browser reads otherwise, kept as it gives them.
struct DecoderCase {
  const char *name;
  std::function<Image()> image;
  // The one log line expected, given the path; nullptr for none.
  std::function<std::wstring(const std::wstring &)> line;
  float side;  // the natural size's width and height
};

// A 1 by 1 GIF of frames, black and white in turn.
Image FramesOfOnePixel(int frames) {
  Image image;
  for (int i = 0; i < frames; ++i)
    image.frames.push_back(SolidFrame(0, 0, 1, 1, uint8_t(i % 2)));
  return image;
}

// An 8 by 8 screen whose second frame, 8 by 8, lies at left, top.
Image SecondFrameAt(uint16_t left, uint16_t top) {
  Image image;
  image.width = 8;
  image.height = 8;
  image.frames.push_back(SolidFrame(0, 0, 8, 8, 0));
  image.frames.push_back(SolidFrame(left, top, 8, 8, 1));
  return image;
}

const DecoderCase kDecoderCases[] = {
    {"LastFrameTheDecoderTakes", [] { return FramesOfOnePixel(4097); }, nullptr, 1.0f},
    {"OneFrameTooMany", [] { return FramesOfOnePixel(4098); }, CorruptLineOf, 32.0f},
    // The picture grows to hold a frame past the logical screen, where a browser clips it.
    {"FramePastTheScreenGrowsThePicture", [] { return SecondFrameAt(6, 6); }, nullptr, 14.0f},
    {"FrameFarPastTheScreenIsRefused", [] { return SecondFrameAt(5000, 5000); },
     [](const std::wstring &path) {
       return L"ZorbanuBitmapImage: Warning, bad texture dimensions 5008 x 5008 in " + path;
     },
     32.0f},
};

void PrintTo(const DecoderCase &c, std::ostream *out) {
  *out << c.name;
}

class GifDecoderTest : public GifLoadTest, public ::testing::WithParamInterface<DecoderCase> {};

TEST_P(GifDecoderTest, LoadsAsTheDecoderReadsIt) {
  const DecoderCase &c = GetParam();
  const std::wstring path = WriteFixture(gifwriter::Encode(c.image()));
  Load(path);

  EXPECT_EQ(LogLines(), c.line ? std::vector<std::wstring>{c.line(path)} : std::vector<std::wstring>{});
  EXPECT_EQ(loader.GetSize().x, c.side);
  EXPECT_EQ(loader.GetSize().y, c.side);
}

INSTANTIATE_TEST_SUITE_P(Gif, GifDecoderTest, ::testing::ValuesIn(kDecoderCases),
                         [](const ::testing::TestParamInfo<DecoderCase> &info) { return info.param.name; });

// A frame that restores the previous picture, after one that restored the background:
// libnsgif draws that earlier frame again, where a browser leaves its area cleared.
TEST_F(GifLoadTest, RestorePreviousAfterRestoreBackgroundDrawsTheEarlierFrameAgain) {
  Image image;
  image.width = 3;
  image.height = 1;
  image.palette = kPalette;
  const struct {
    uint16_t left, width;
    uint8_t index, disposal;
  } frames[] = {{0, 3, 0, 1}, {0, 1, 1, 2}, {1, 1, 2, 3}, {2, 1, 3, 0}};
  for (const auto &f : frames) {
    Frame frame = SolidFrame(f.left, 0, f.width, 1, f.index);
    frame.control = true;
    frame.disposal = f.disposal;
    image.frames.push_back(frame);
  }
  const std::wstring path = WriteFixture(gifwriter::Encode(image));
  GifAnimation gif(Heap::kHost);
  ASSERT_EQ(OpenGifFile(gif, Heap::kHost, path), AnimationOutcome::kAnimated);
  for (unsigned i = 0; i < 4; ++i)
    ASSERT_TRUE(gif.DecodeFrame(i)) << i;
  Texture *texture = gif.CreateFrameTexture();
  ASSERT_NE(texture, nullptr);
  const uint8_t *pixels = hostlib::TexturePixels(texture);
  const std::vector<uint8_t> shown(pixels, pixels + 12);
  texture->Release();

  // Green again where the background was restored, frame 2's blue left in place, then white.
  EXPECT_EQ(shown,
            (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// The extension decides the path in any case, and only "gif" itself.
TEST_F(GifLoadTest, ExtensionChoosesTheDecoderIgnoringCase) {
  const std::vector<uint8_t> bytes = gifwriter::Encode(TwoFrameImage());
  const struct {
    const char *extension;
    int origin;  // 0 made by the decoder from pixels, 1 by the host's file loader
  } cases[] = {{".GIF", 0}, {".Gif", 0}, {".gifx", 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.extension);
    Load(WriteFixture(bytes, c.extension));
    ASSERT_NE(loader.GetTexture(), nullptr);
    EXPECT_EQ(hostlib::TextureOrigin(loader.GetTexture()), c.origin);
  }
}

struct FailureCase {
  const char *name;
  // The file's bytes; nullptr for no file at all.
  std::function<std::vector<uint8_t>()> bytes;
  // The one log line expected, given the path.
  std::function<std::wstring(const std::wstring &)> line;
  int kind;
  // The file is then grown to this size without writing it (a sparse file); 0 for as written.
  uint64_t grownTo = 0;
};

std::vector<uint8_t> TooWide() {
  // The decoder ignores logical sizes above 2048 and grows to its frames: one reaches x = 5000.
  Image image;
  image.width = 5000;
  image.height = 1;
  image.frames.push_back(SolidFrame(4999, 0, 1, 1, 1));
  return gifwriter::Encode(image);
}

std::vector<uint8_t> AllFramesOverflow() {
  // 4096 by 4096 through a 1-pixel frame in the far corner, 64 times: 2^32 bytes in all.
  Image image;
  image.width = 4096;
  image.height = 4096;
  for (int i = 0; i < 64; ++i)
    image.frames.push_back(SolidFrame(4095, 4095, 1, 1, 1));
  return gifwriter::Encode(image);
}

std::vector<uint8_t> FrameSizeWrapsIn32Bits() {
  // 32768 * 32768 * 4 is 2^32: in 32 bits the decoder would get an empty block.
  Image image;
  Frame frame;
  frame.width = 32768;
  frame.height = 32768;
  frame.damaged = true;  // keeps the file small; the decoder only skips the data here
  image.frames.push_back(frame);
  return gifwriter::Encode(image);
}

std::vector<uint8_t> NotAGif() {
  const std::string text = "PNG? No: this is only text, long enough to pass for a header.\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

const FailureCase kFailures[] = {
    {"MissingFile", nullptr,
     [](const std::wstring &path) {
       return L"ZorbanuBitmapImage::Init: could not open gif file '" + path + L"'";
     },
     hostlib::kLogWarning},
    {"NotAGif", NotAGif, CorruptLineOf, hostlib::kLogInfo},
    {"Truncated",
     [] {
       std::vector<uint8_t> bytes = gifwriter::Encode(TwoFrameImage());
       bytes.resize(12);
       return bytes;
     },
     CorruptLineOf, hostlib::kLogInfo},
    // The side is refused before the area, so the file reaches the dimension check.
    {"FrameSizeWrapsIn32Bits", FrameSizeWrapsIn32Bits,
     [](const std::wstring &path) {
       return L"ZorbanuBitmapImage: Warning, bad texture dimensions 32768 x 32768 in " + path;
     },
     hostlib::kLogInfo},
    {"TooWide", TooWide,
     [](const std::wstring &path) {
       return L"ZorbanuBitmapImage: Warning, bad texture dimensions 5000 x 1 in " + path;
     },
     hostlib::kLogInfo},
    {"AllFramesOverflow", AllFramesOverflow,
     [](const std::wstring &path) {
       return L"ZorbanuBitmapImage: Warning, gif " + path +
              L" overflowed maximum pointer size and was not loaded (4294967296 > 0)";
     },
     hostlib::kLogInfo},
    // Past 4 GiB by a whole GIF's bytes: read modulo 2^32, it would load as that GIF.
    {"LargerThanTheDecoderReads", [] { return gifwriter::Encode(TwoFrameImage()); }, CorruptLineOf,
     hostlib::kLogInfo, (uint64_t(1) << 32) + gifwriter::Encode(TwoFrameImage()).size()},
};

void PrintTo(const FailureCase &c, std::ostream *out) {
  *out << c.name;
}

class GifFailureTest : public GifLoadTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure logs its one line, shows the error texture and keeps nothing of the file.
TEST_P(GifFailureTest, LogsAndShowsTheErrorTextureHoldingNothing) {
  const FailureCase &c = GetParam();
  const std::wstring path = c.bytes ? WriteFixture(c.bytes()) : L"gif-no-such-file.gif";
  if (c.grownTo != 0) {
    std::error_code error;
    std::filesystem::resize_file(std::filesystem::path(path), c.grownTo, error);
    ASSERT_FALSE(error) << error.message();
  }
  Load(path);

  ASSERT_EQ(LogLines(), std::vector<std::wstring>{c.line(path)});
  EXPECT_EQ(hostlib::LogLineKind(0), c.kind);
  ExpectErrorTexture();
  EXPECT_EQ(hostlib::LiveTextures(), startTextures + 1);
  EXPECT_EQ(MainAllocator->LiveBytes(), startBytes);
}

INSTANTIATE_TEST_SUITE_P(Gif, GifFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

}  // namespace
