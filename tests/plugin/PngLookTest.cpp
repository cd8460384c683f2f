// A PNG on the calling thread: whether it is animated is told from its chunk headers alone,
// as the decoder tells it from the whole file, and a still one is read once, by the host's
// loader, with only a few dozen bytes more for the look.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "image/PictureKind.h"
#include "image/apng/ApngAnimation.h"
#include "plugin/Callbacks.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/support/ApngWriter.h"
#include "tests/support/TempFolder.h"

namespace {

apngwriter::Image TwoFrames(uint32_t width, uint32_t height) {
  apngwriter::Image image;
  image.width = width;
  image.height = height;
  image.frames = {apngwriter::SolidFrame(0, 0, width, height, 0xFF0000FFu),
                  apngwriter::SolidFrame(0, 0, width, height, 0x00FF00FFu)};
  return image;
}

std::vector<uint8_t> Still(uint32_t width, uint32_t height) {
  apngwriter::Image image = TwoFrames(width, height);
  image.still = true;
  return apngwriter::Encode(image);
}

// chunks with one of type, holding size zero bytes, put before the one at index.
std::vector<uint8_t> WithChunk(std::vector<apngwriter::Chunk> chunks, size_t index, const char *type,
                               size_t size) {
  chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(index), {type, std::vector<uint8_t>(size)});
  return apngwriter::Serialise(chunks);
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

struct LookCase {
  const char *name;
  std::vector<uint8_t> bytes;
  bool animated;
};
void PrintTo(const LookCase &c, std::ostream *out) {
  *out << c.name;
}

std::vector<LookCase> LookCases() {
  const std::vector<uint8_t> animated = apngwriter::Encode(TwoFrames(4, 4));
  std::vector<apngwriter::Chunk> stillChunks = apngwriter::Chunks([] {
    apngwriter::Image image = TwoFrames(4, 4);
    image.still = true;
    return image;
  }());
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  return {
      {"Animated", animated, true},
      {"Still", Still(4, 4), false},
      // Chunks before acTL are passed over, however large.
      {"LargeTextBeforeTheAnimationControl", WithChunk(apngwriter::Chunks(TwoFrames(4, 4)), 1, "tEXt", 20000),
       true},
      {"AnimationControlAfterTheImageData", WithChunk(stillChunks, stillChunks.size() - 1, "acTL", 8), false},
      // The signature, IHDR (25 bytes), then acTL's header: cut inside its body it still counts.
      {"CutInsideTheAnimationControl", Cut(animated, 8 + 25 + 10), true},
      {"CutInsideTheAnimationControlsHeader", Cut(animated, 8 + 25 + 6), false},
      // A chunk after IHDR that claims more than the file holds, with acTL in the claimed part.
      {"ChunkLongerThanTheFile",
       Cut(WithChunk(apngwriter::Chunks(TwoFrames(4, 4)), 1, "tEXt", 64), 8 + 25 + 8 + 20), false},
      {"SignatureOnly", Cut(animated, 8), false},
      {"Empty", {}, false},
      {"Gif", gif, false},
  };
}

class PngLookTest : public ::testing::TestWithParam<LookCase> {
protected:
  TempFolder folder{"plugin-png-look"};
};

TEST_P(PngLookTest, TellsAnAnimatedPngAsTheDecoderDoesFromItsChunkHeaders) {
  const LookCase &c = GetParam();
  ASSERT_TRUE(apngwriter::WriteFile(folder.File("picture.png"), c.bytes));
  EXPECT_EQ(IsAnimatedPng(c.bytes.data(), c.bytes.size()), c.animated);
  const uint64_t before = hostlib::FileBytesRead();
  EXPECT_EQ(PngFileIsAnimated(folder.WideFile("picture.png").c_str()), c.animated);
  EXPECT_LE(hostlib::FileBytesRead() - before, c.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Files, PngLookTest, ::testing::ValuesIn(LookCases()), CaseName());

TEST(PngLookMissingTest, AFileThatCannotBeOpenedIsNotAnimated) {
  EXPECT_FALSE(PngFileIsAnimated(L"no-such-folder/no-such-picture.png"));
  EXPECT_FALSE(PngFileIsAnimated(L""));
}

class PngReadOnceTest : public SceneFixture {
protected:
  // Bytes the host's files gave while source loaded path again on this thread.
  uint64_t BytesReadLoading(ImageSource &source, const std::wstring &path) {
    data->SetString(L"path", path.c_str());
    const uint64_t before = hostlib::FileBytesRead();
    source.UpdateSettings();
    return hostlib::FileBytesRead() - before;
  }

  TempFolder folder{"plugin-png-read-once"};
};

// The look reads the signature, IHDR and the first IDAT's header: 41 bytes. (A full HD
// picture: under valgrind a larger one takes minutes to decode.)
TEST_F(PngReadOnceTest, AStillPngIsReadOnceByTheHostsLoader) {
  const std::vector<uint8_t> still = Still(1920, 1080);
  ASSERT_TRUE(apngwriter::WriteFile(folder.File("still.png"), still));
  SourcePtr source(CreateSource(data));
  ASSERT_NE(source, nullptr);

  const uint64_t read = BytesReadLoading(*source, folder.WideFile("still.png"));
  EXPECT_EQ(source->GetSize().x, 1920.0f);
  EXPECT_EQ(source->GetSize().y, 1080.0f);
  EXPECT_EQ(read, still.size() + 41);
}

// An animated PNG is read whole by the plugin's decoder, after the look.
TEST_F(PngReadOnceTest, AnAnimatedPngIsReadWholeOnceAfterTheLook) {
  const std::vector<uint8_t> animated = apngwriter::Encode(TwoFrames(256, 128));
  ASSERT_TRUE(apngwriter::WriteFile(folder.File("animated.png"), animated));
  SourcePtr source(CreateSource(data));
  ASSERT_NE(source, nullptr);

  const uint64_t read = BytesReadLoading(*source, folder.WideFile("animated.png"));
  EXPECT_EQ(source->GetSize().x, 256.0f);
  EXPECT_GE(read, animated.size());
  EXPECT_LE(read, animated.size() + 100);
}

}  // namespace
