// A picture's size read from its header: the size the host's loader shows a still file at,
// and no size where it shows none (damaged or too large headers, formats it does not read,
// files that are not there or not regular); a header past the read limit is not read. The
// size the loader's own decoders show where the host's loader shows none, and the fuzz
// inputs kept for it and the decoders' seeds checked against every decoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "host/Graphics.h"
#include "hostlib/HostLib.h"
#include "image/header/PictureHeader.h"
#include "tests/still/HeaderAgreement.h"
#include "tests/still/StillFiles.h"
#include "tests/support/TempFolder.h"

using namespace stillfiles;

namespace {

struct HeaderCase {
  const char *name;  // also the file's name, with its format's extension
  std::function<Bytes()> file;
};
void PrintTo(const HeaderCase &c, std::ostream *out) {
  *out << c.name;
}

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {
protected:
  TempFolder folder{"still-header"};
};

// The texture the host's loader makes of the file has the header's size, or there is none
// and the header tells no size.
TEST_P(HeaderTest, TellsTheSizeTheHostsLoaderShows) {
  const HeaderCase &c = GetParam();
  ASSERT_TRUE(SaveFile(folder.File(c.name), c.file()));
  const std::wstring path = folder.WideFile(c.name);
  Texture *texture = GS->CreateTextureFromFile(path.c_str(), true);
  PictureSize size;
  const bool read = ReadPictureSize(path.c_str(), &size);
  EXPECT_EQ(read, texture != nullptr);
  if (texture) {
    EXPECT_EQ(size.width, texture->Width());
    EXPECT_EQ(size.height, texture->Height());
    texture->Release();
  }
}

Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// A JPEG whose frame header comes after count comment segments of 65533 bytes each.
Bytes JpegAfterComments(int count) {
  const Bytes jpeg = LibjpegJpeg(Opaque(Gradient(9, 6)), {});
  Bytes bytes(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < count; ++i) {
    bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF, 0xFF});
    bytes.insert(bytes.end(), 65533, ' ');
  }
  bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
  return bytes;
}

JpegOptions Progressive() {
  JpegOptions options;
  options.progressive = true;
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HeaderTest,
    ::testing::Values(
        HeaderCase{"gradient.png", [] { return StbPng(Gradient(7, 5)); }},
        HeaderCase{"interlaced.png", [] { return SpngInterlaced(Gradient(13, 9)); }},
        HeaderCase{"sixteen.png", [] { return Spng16(Gradient(5, 11)); }},
        HeaderCase{"baseline.jpg", [] { return LibjpegJpeg(Opaque(Gradient(33, 17)), {}); }},
        HeaderCase{"progressive.jpg", [] { return LibjpegJpeg(Opaque(Gradient(19, 40)), Progressive()); }},
        HeaderCase{"comments.jpg", [] { return JpegAfterComments(3); }},
        HeaderCase{"rows.bmp", [] { return StbBmp(Gradient(7, 5)); }},
        HeaderCase{"alpha.bmp", [] { return StbBmp32(Gradient(6, 3)); }},
        HeaderCase{"packed.tga", [] { return StbTga(Gradient(21, 4), true); }},
        HeaderCase{"jpeg-named.png", [] { return LibjpegJpeg(Opaque(Gradient(10, 20)), {}); }},
        HeaderCase{"too-wide.png", [] { return PngClaiming(16385, 2); }},
        HeaderCase{"cut-header.png", [] { return Cut(StbPng(Gradient(7, 5)), 20); }},
        HeaderCase{"cut-header.jpg", [] { return Cut(LibjpegJpeg(Opaque(Gradient(9, 6)), {}), 40); }},
        HeaderCase{"empty.png", [] { return Bytes(); }},
        HeaderCase{"text.png", [] { return Bytes(100, 'x'); }},
        HeaderCase{"picture.tif", [] { return Tiff(Gradient()); }},
        HeaderCase{"picture.ico", [] { return Ico(Gradient()); }}),
    [](const ::testing::TestParamInfo<HeaderCase> &info) {
      std::string name = info.param.name;
      for (char &c : name)
        if (c == '.' || c == '-')
          c = '_';
      return name;
    });

// The size is the header's word: pixels that do not follow it are never looked for.
// A JPEG whose first Huffman table lists more than 256 codes, before a picture's frame.
Bytes JpegWithOverfullHuffmanTable() {
  const Bytes jpeg = LibjpegJpeg(Opaque(Gradient(9, 6)), {});
  Bytes bytes(jpeg.begin(), jpeg.begin() + 2);
  const int codes = 16 * 17;
  const int length = 2 + 17 + codes;
  bytes.insert(bytes.end(), {0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length & 0xFF), 0x00});
  bytes.insert(bytes.end(), 16, 17);
  bytes.insert(bytes.end(), codes, 0);
  bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
  return bytes;
}

// A JPEG's start whose application segment is followed by a PNG's header chunk, then a
// marker no reader knows: no reader takes it, but stb_image reading from a stream rewinds
// only to the bytes it read last, and would take those for a PNG's.
Bytes JpegHidingAPng() {
  Bytes bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x01, 0x2C};
  bytes.insert(bytes.end(), 298, 0);
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                     0,    0,   33,  0,   0,    0,    7,    8,    6, 0, 0, 0,  0,   0,   0,   0};
  bytes.insert(bytes.end(), png.begin(), png.end());
  bytes.insert(bytes.end(), {0xFF, 0x01});
  bytes.insert(bytes.end(), 200, 0);
  return bytes;
}

// A GIF of a 16x16 screen whose only block before the trailer is a graphic control extension.
Bytes GifOfExtensionsOnly() {
  return {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0, 0, 0, 0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x3B};
}

// A binary PPM of 3x2 pixels whose header says width, then the rest.
Bytes Ppm(const std::string &width) {
  const std::string header = "P6\n# made by a test\n" + width + " 2\n255\n";
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), 3 * 2 * 3, 0x80);
  return bytes;
}

struct LoaderCase {
  const char *name;
  std::function<Bytes()> file;
  bool read;
  unsigned width, height;
};
void PrintTo(const LoaderCase &c, std::ostream *out) {
  *out << c.name;
}

class LoaderSizeTest : public ::testing::TestWithParam<LoaderCase> {
protected:
  TempFolder folder{"still-header-loader"};
};

// Where the loader's own decoders show a picture the host's loader would not, or neither
// shows one though a header reading could find a size.
TEST_P(LoaderSizeTest, TellsTheSizeTheLoaderShows) {
  const LoaderCase &c = GetParam();
  ASSERT_TRUE(SaveFile(folder.File(c.name), c.file()));
  PictureSize size;
  EXPECT_EQ(ReadPictureSize(folder.WideFile(c.name).c_str(), &size), c.read);
  EXPECT_EQ(size.width, c.width);
  EXPECT_EQ(size.height, c.height);
}

JpegOptions Arithmetic() {
  JpegOptions options;
  options.arithmetic = true;
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoaderSizeTest,
    ::testing::Values(
        // The still decoder shows it; the host's loader has no arithmetic decoder.
        LoaderCase{"arithmetic.jpg", [] { return LibjpegJpeg(Opaque(Gradient(21, 13)), Arithmetic()); }, true,
                   21, 13},
        // Neither shows it, and stb_image's header reading would write past its tables.
        LoaderCase{"overfull-huffman.jpg", JpegWithOverfullHuffmanTable, false, 0, 0},
        LoaderCase{"overfull-huffman.png", JpegWithOverfullHuffmanTable, false, 0, 0},
        // Neither takes it for a PNG.
        LoaderCase{"png-in-jpeg.png", JpegHidingAPng, false, 0, 0},
        // The host's loader shows it; a width of ten digits would overflow stb_image's reading.
        LoaderCase{"picture.ppm", [] { return Ppm("3"); }, true, 3, 2},
        LoaderCase{"ten-digit-width.ppm", [] { return Ppm("2147483648"); }, false, 0, 0},
        // The GIF decoder shows a blank picture at the screen's size.
        LoaderCase{"extensions-only.gif", GifOfExtensionsOnly, true, 16, 16}),
    [](const ::testing::TestParamInfo<LoaderCase> &info) {
      std::string name = info.param.name;
      for (char &c : name)
        if (c == '.' || c == '-')
          c = '_';
      return name;
    });

// The fuzz target's kept inputs and the decoders' fuzz seeds, through its checks: within the
// byte limit and the sides, and the size each decoder of the loader decodes.
TEST(HeaderAgreement, KeptInputsAndSeedsAgreeWithTheDecoders) {
  TempFolder folder("still-header-agreement");
  const std::string fuzz = KUDOVANE_FUZZ_DIR;
  const char *folders[] = {"regressions/picture_header_fuzz",
                           "regressions/gif_fuzz",
                           "regressions/bmp_tga_fuzz",
                           "corpus/gif_fuzz",
                           "corpus/png_fuzz",
                           "corpus/jpeg_fuzz",
                           "corpus/bmp_tga_fuzz",
                           "corpus/apng_fuzz",
                           "corpus/webp_fuzz"};
  int checked = 0;
  for (const char *name : folders) {
    const std::filesystem::path path = fuzz + "/" + name;
    if (!std::filesystem::is_directory(path))
      continue;
    for (const auto &entry : std::filesystem::directory_iterator(path)) {
      if (!entry.is_regular_file())
        continue;
      Bytes bytes(std::filesystem::file_size(entry.path()));
      FILE *file = std::fopen(entry.path().string().c_str(), "rb");
      ASSERT_NE(file, nullptr) << entry.path().string();
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
      std::fclose(file);
      EXPECT_EQ(headeragreement::Check(bytes.data(), bytes.size(), folder.Path() / "input"), "")
          << entry.path().string();
      ++checked;
    }
  }
  headeragreement::Remove(folder.Path() / "input");
  EXPECT_GT(checked, 40);
}

TEST(HeaderLimits, AHeaderIsTakenWithoutItsPixels) {
  TempFolder folder("still-header-word");
  ASSERT_TRUE(SaveFile(folder.File("claims.png"), PngClaiming(16384, 2)));
  PictureSize size;
  EXPECT_TRUE(ReadPictureSize(folder.WideFile("claims.png").c_str(), &size));
  EXPECT_EQ(size.width, 16384u);
  EXPECT_EQ(size.height, 2u);
}

TEST(HeaderLimits, AHeaderPastTheReadLimitIsNotRead) {
  TempFolder folder("still-header-limit");
  ASSERT_TRUE(SaveFile(folder.File("late.jpg"), JpegAfterComments(int(kMaxHeaderBytes / 65537) + 1)));
  PictureSize size;
  EXPECT_FALSE(ReadPictureSize(folder.WideFile("late.jpg").c_str(), &size));
  EXPECT_EQ(size.width, 0u);
}

TEST(HeaderLimits, NothingButARegularFileIsRead) {
  TempFolder folder("still-header-special");
  PictureSize size;
  EXPECT_FALSE(ReadPictureSize(folder.WideFile("missing.png").c_str(), &size));
  EXPECT_FALSE(ReadPictureSize(folder.WideFile("").c_str(), &size));
  EXPECT_FALSE(ReadPictureSize(L"", &size));
#ifndef _WIN32
  // A FIFO with no writer would hold a reader that opened it for good.
  ASSERT_EQ(mkfifo(folder.File("fifo.png").c_str(), 0600), 0);
  EXPECT_FALSE(ReadPictureSize(folder.WideFile("fifo.png").c_str(), &size));
  EXPECT_FALSE(ReadPictureSize(L"/dev/zero", &size));
#else
  EXPECT_FALSE(ReadPictureSize(L"NUL", &size));
#endif
}

}  // namespace
