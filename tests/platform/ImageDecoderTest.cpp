// The operating system's picture decoder: the formats it reads, to the same pixels as the
// pictures written; the files it refuses without blocking or allocating; decoding on threads
// of their own, two at once; and the texture made of its pixels is the host's file loader's.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "host/Graphics.h"
#include "hostlib/HostLib.h"
#include "platform/ImageDecoder.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempFolder.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace {

typedef std::vector<uint8_t> Bytes;

// RGBA pixels, rows top to bottom.
struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  Bytes pixels;

  const uint8_t *At(unsigned x, unsigned y) const {
    return &pixels[(static_cast<size_t>(y) * width + x) * 4];
  }
};

// Every pixel different, alpha from transparent to opaque with half-transparent ones; an odd
// width so that rows of 3-byte pixels are padded in a BMP.
Picture Gradient(unsigned width = 7, unsigned height = 5) {
  Picture picture{width, height, Bytes(static_cast<size_t>(width) * height * 4)};
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      uint8_t *pixel = &picture.pixels[(static_cast<size_t>(y) * width + x) * 4];
      pixel[0] = static_cast<uint8_t>(10 + 35 * x);
      pixel[1] = static_cast<uint8_t>(20 + 45 * y);
      pixel[2] = static_cast<uint8_t>(230 - 20 * x - 10 * y);
      pixel[3] = static_cast<uint8_t>((x * 37 + y * 71) % 256);
    }
  }
  picture.pixels[3] = 0;  // the top left corner fully transparent, its colour kept
  return picture;
}

// The same picture made opaque.
Picture Opaque(Picture picture) {
  for (size_t i = 3; i < picture.pixels.size(); i += 4)
    picture.pixels[i] = 255;
  return picture;
}

// Four flat quadrants of 16 pixels a side, which JPEG keeps nearly exact.
Picture Quadrants() {
  const uint8_t colours[4][3] = {{200, 10, 30}, {20, 180, 40}, {30, 60, 220}, {240, 240, 240}};
  Picture picture{32, 32, Bytes(32 * 32 * 4)};
  for (unsigned y = 0; y < 32; ++y) {
    for (unsigned x = 0; x < 32; ++x) {
      const uint8_t *colour = colours[(y / 16) * 2 + x / 16];
      uint8_t *pixel = &picture.pixels[(y * 32 + x) * 4];
      pixel[0] = colour[0], pixel[1] = colour[1], pixel[2] = colour[2], pixel[3] = 255;
    }
  }
  return picture;
}

// Writes bytes as the whole of the file at path.
bool SaveFile(const std::string &path, const Bytes &bytes) {
  std::ofstream file(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

void Append(void *context, void *data, int size) {
  Bytes *bytes = static_cast<Bytes *>(context);
  bytes->insert(bytes->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
}

Bytes Png(const Picture &picture) {
  Bytes bytes;
  stbi_write_png_to_func(Append, &bytes, static_cast<int>(picture.width), static_cast<int>(picture.height), 4,
                         picture.pixels.data(), static_cast<int>(picture.width * 4));
  return bytes;
}

Bytes Jpeg(const Picture &picture) {
  Bytes bytes;
  stbi_write_jpg_to_func(Append, &bytes, static_cast<int>(picture.width), static_cast<int>(picture.height), 4,
                         picture.pixels.data(), 95);
  return bytes;
}

// 24 bits a pixel: the alpha is dropped.
Bytes Bmp(const Picture &picture) {
  Bytes rgb;
  for (size_t i = 0; i < picture.pixels.size(); i += 4)
    rgb.insert(rgb.end(), picture.pixels.begin() + i, picture.pixels.begin() + i + 3);
  Bytes bytes;
  stbi_write_bmp_to_func(Append, &bytes, static_cast<int>(picture.width), static_cast<int>(picture.height), 3,
                         rgb.data());
  return bytes;
}

#ifndef _WIN32
Bytes Tga(const Picture &picture) {
  Bytes bytes;
  stbi_write_tga_to_func(Append, &bytes, static_cast<int>(picture.width), static_cast<int>(picture.height), 4,
                         picture.pixels.data());
  return bytes;
}
#endif

// The GIF of a picture's colours, every pixel one entry of the colour table; pixels whose
// alpha is 0 use the transparent entry.
Bytes Gif(const Picture &picture) {
  gifwriter::Image image;
  image.width = static_cast<uint16_t>(picture.width);
  image.height = static_cast<uint16_t>(picture.height);
  image.compressed = true;
  image.palette = {0x000000};
  gifwriter::Frame frame = gifwriter::SolidFrame(0, 0, image.width, image.height, 0);
  frame.control = true;
  frame.transparentIndex = 0;
  for (unsigned y = 0; y < picture.height; ++y) {
    for (unsigned x = 0; x < picture.width; ++x) {
      const uint8_t *pixel = picture.At(x, y);
      if (pixel[3] == 0)
        continue;
      frame.indices[y * picture.width + x] = static_cast<uint8_t>(image.palette.size());
      image.palette.push_back(static_cast<uint32_t>(pixel[0]) << 16 | pixel[1] << 8 | pixel[2]);
    }
  }
  image.frames.push_back(frame);
  return gifwriter::Encode(image);
}

// The GIF's picture: opaque but where the alpha is 0.
Picture GifPicture(Picture picture) {
  for (size_t i = 3; i < picture.pixels.size(); i += 4)
    picture.pixels[i] = picture.pixels[i] == 0 ? 0 : 255;
  return picture;
}

void Put16(Bytes &bytes, unsigned value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes &bytes, uint32_t value) {
  Put16(bytes, value & 0xFFFF);
  Put16(bytes, value >> 16);
}

// An uncompressed little-endian TIFF of 8-bit RGBA with unassociated alpha, in one strip.
Bytes Tiff(const Picture &picture) {
  const unsigned kEntries = 11;
  const uint32_t bitsOffset = 8 + 2 + kEntries * 12 + 4;
  const uint32_t pixelsOffset = bitsOffset + 8;
  Bytes bytes = {'I', 'I'};
  Put16(bytes, 42);
  Put32(bytes, 8);
  Put16(bytes, kEntries);
  const uint32_t entries[kEntries][4] = {
      {256, 3, 1, picture.width},  // width
      {257, 3, 1, picture.height},
      {258, 3, 4, bitsOffset},  // bits per sample
      {259, 3, 1, 1},           // no compression
      {262, 3, 1, 2},           // RGB
      {273, 4, 1, pixelsOffset},
      {277, 3, 1, 4},  // samples per pixel
      {278, 3, 1, picture.height},
      {279, 4, 1, static_cast<uint32_t>(picture.pixels.size())},
      {284, 3, 1, 1},  // samples interleaved
      {338, 3, 1, 2},  // the extra sample is unassociated alpha
  };
  for (const auto &entry : entries) {
    Put16(bytes, entry[0]);
    Put16(bytes, entry[1]);
    Put32(bytes, entry[2]);
    Put32(bytes, entry[3]);  // a short value sits in the low half, little-endian
  }
  Put32(bytes, 0);
  for (int i = 0; i < 4; ++i)
    Put16(bytes, 8);
  bytes.insert(bytes.end(), picture.pixels.begin(), picture.pixels.end());
  return bytes;
}

// An icon holding one image stored as PNG.
Bytes Ico(const Picture &picture) {
  const Bytes png = Png(picture);
  Bytes bytes;
  Put16(bytes, 0);
  Put16(bytes, 1);  // an icon
  Put16(bytes, 1);  // one image
  bytes.push_back(static_cast<uint8_t>(picture.width));
  bytes.push_back(static_cast<uint8_t>(picture.height));
  bytes.push_back(0);  // no colour table
  bytes.push_back(0);
  Put16(bytes, 1);   // planes
  Put16(bytes, 32);  // bits a pixel
  Put32(bytes, static_cast<uint32_t>(png.size()));
  Put32(bytes, 22);  // the image follows this header
  bytes.insert(bytes.end(), png.begin(), png.end());
  return bytes;
}

uint32_t Crc32(const uint8_t *data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void PutBig32(uint8_t *at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24), at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8), at[3] = static_cast<uint8_t>(value);
}

// A valid PNG of one pixel whose header claims width x height, its checksum made right.
Bytes PngClaiming(uint32_t width, uint32_t height) {
  Bytes bytes = Png(Gradient(1, 1));
  // Signature (8), then the header chunk: length (4), "IHDR", width, height, ...
  PutBig32(&bytes[16], width);
  PutBig32(&bytes[20], height);
  PutBig32(&bytes[29], Crc32(&bytes[12], 17));
  return bytes;
}

// ---- the formats ----

struct FormatCase {
  const char *name;  // also the file's name
  std::function<Bytes()> file;
  std::function<Picture()> expected;
  int tolerance;          // largest difference of a colour channel
  bool hostReads = true;  // the stand-in host's file loader has a codec for it
};

void PrintTo(const FormatCase &c, std::ostream *out) {
  *out << c.name;
}

class ImageDecoderFormats : public ::testing::TestWithParam<FormatCase> {};

// Every pixel as written, alpha exact, colours not premultiplied (only alpha is compared
// where it is 0), rows from the top.
TEST_P(ImageDecoderFormats, DecodesEveryPixelAsWritten) {
  const FormatCase &c = GetParam();
  TempFolder folder(std::string("decode-") + c.name);
  ASSERT_TRUE(SaveFile(folder.File(c.name), c.file()));
  const Picture expected = c.expected();

  platform::ImageDecoder decoder;
  platform::DecodedImage image;
  ASSERT_TRUE(decoder.Decode(folder.WideFile(c.name).c_str(), &image));
  ASSERT_EQ(image.width, expected.width);
  ASSERT_EQ(image.height, expected.height);
  ASSERT_EQ(image.pixels.size(), expected.pixels.size());
  for (unsigned y = 0; y < expected.height; ++y) {
    for (unsigned x = 0; x < expected.width; ++x) {
      const uint8_t *want = expected.At(x, y);
      const uint8_t *got = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
      SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
      ASSERT_EQ(got[3], want[3]);
      for (int channel = 0; want[3] != 0 && channel < 3; ++channel)
        ASSERT_NEAR(got[channel], want[channel], c.tolerance) << "channel " << channel;
    }
  }
}

// Releases a host texture.
struct TextureHolder {
  Texture *texture;
  ~TextureHolder() {
    if (texture)
      texture->Release();
  }
};

// The texture the render thread makes of the decoded pixels is the one the host's file
// loader makes of the file: same size, same bytes in the same order (JPEG decoders differ
// slightly from one another).
TEST_P(ImageDecoderFormats, PixelsMakeTheTextureTheHostsFileLoaderMakes) {
  const FormatCase &c = GetParam();
  TempFolder folder(std::string("decode-texture-") + c.name);
  ASSERT_TRUE(SaveFile(folder.File(c.name), c.file()));
  TextureHolder fromFile{GS->CreateTextureFromFile(folder.WideFile(c.name).c_str(), true)};
  ASSERT_EQ(fromFile.texture != nullptr, c.hostReads);
  if (!c.hostReads)
    return;

  platform::ImageDecoder decoder;
  platform::DecodedImage image;
  ASSERT_TRUE(decoder.Decode(folder.WideFile(c.name).c_str(), &image));
  TextureHolder fromPixels{
      GS->CreateTexture(image.width, image.height, GS_RGBA, image.pixels.data(), true, true)};
  ASSERT_NE(fromPixels.texture, nullptr);
  ASSERT_EQ(fromPixels.texture->Width(), fromFile.texture->Width());
  ASSERT_EQ(fromPixels.texture->Height(), fromFile.texture->Height());
  const uint8_t *want = hostlib::TexturePixels(fromFile.texture);
  const uint8_t *got = hostlib::TexturePixels(fromPixels.texture);
  for (size_t i = 0; i < image.pixels.size(); i += 4) {
    SCOPED_TRACE("pixel " + std::to_string(i / 4));
    ASSERT_EQ(got[i + 3], want[i + 3]);
    for (size_t channel = 0; want[i + 3] != 0 && channel < 3; ++channel)
      ASSERT_NEAR(got[i + channel], want[i + channel], c.tolerance) << "channel " << channel;
  }
}

std::vector<FormatCase> Formats() {
  std::vector<FormatCase> cases = {
      {"gradient.png", [] { return Png(Gradient()); }, [] { return Gradient(); }, 0},
      {"quadrants.jpg", [] { return Jpeg(Quadrants()); }, [] { return Quadrants(); }, 6},
      {"gradient.bmp", [] { return Bmp(Gradient()); }, [] { return Opaque(Gradient()); }, 0},
      {"gradient.gif", [] { return Gif(Gradient()); }, [] { return GifPicture(Gradient()); }, 0},
  };
#ifdef _WIN32
  cases.push_back({"gradient.tif", [] { return Tiff(Gradient()); }, [] { return Gradient(); }, 0, false});
  cases.push_back({"gradient.ico", [] { return Ico(Gradient()); }, [] { return Gradient(); }, 0, false});
#else
  cases.push_back({"gradient.tga", [] { return Tga(Gradient()); }, [] { return Gradient(); }, 0});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, ImageDecoderFormats, ::testing::ValuesIn(Formats()),
                         [](const ::testing::TestParamInfo<FormatCase> &info) {
                           std::string name = info.param.name;
                           name[name.find('.')] = '_';
                           return name;
                         });

// ---- what it refuses ----

struct RefusedCase {
  const char *name;
  // Makes what the path names inside the folder; the path is the folder's file name.
  std::function<void(const TempFolder &folder, const std::string &name)> make;
};

void PrintTo(const RefusedCase &c, std::ostream *out) {
  *out << c.name;
}

void WriteBytes(const TempFolder &folder, const std::string &name, const Bytes &bytes) {
  ASSERT_TRUE(SaveFile(folder.File(name), bytes));
}

// The first half of a PNG: its header reads, its pixel data ends early.
Bytes TruncatedPng() {
  Bytes bytes = Png(Gradient(64, 64));
  bytes.resize(bytes.size() / 2);
  return bytes;
}

class ImageDecoderRefuses : public ::testing::TestWithParam<RefusedCase> {};

// False and an empty picture, at once.
TEST_P(ImageDecoderRefuses, ReturnsFalseAndNoPixels) {
  const RefusedCase &c = GetParam();
  TempFolder folder(std::string("refuse-") + c.name);
  c.make(folder, c.name);
  if (HasFatalFailure())
    return;

  platform::ImageDecoder decoder;
  platform::DecodedImage image{3, 3, Bytes(36, 1)};
  EXPECT_FALSE(decoder.Decode(folder.WideFile(c.name).c_str(), &image));
  EXPECT_EQ(image.width, 0u);
  EXPECT_EQ(image.height, 0u);
  EXPECT_TRUE(image.pixels.empty());
}

std::vector<RefusedCase> Refused() {
  std::vector<RefusedCase> cases = {
      {"missing", [](const TempFolder &, const std::string &) {}},
      {"folder", [](const TempFolder &folder,
                    const std::string &name) { std::filesystem::create_directory(folder.Path() / name); }},
      {"empty", [](const TempFolder &folder, const std::string &name) { WriteBytes(folder, name, {}); }},
      {"text",
       [](const TempFolder &folder, const std::string &name) {
         const std::string text = "no picture here\n";
         WriteBytes(folder, name, Bytes(text.begin(), text.end()));
       }},
      {"truncated",
       [](const TempFolder &folder, const std::string &name) { WriteBytes(folder, name, TruncatedPng()); }},
      {"claims_100000x100000",
       [](const TempFolder &folder, const std::string &name) {
         WriteBytes(folder, name, PngClaiming(100000, 100000));
       }},
      {"claims_0x1", [](const TempFolder &folder,
                        const std::string &name) { WriteBytes(folder, name, PngClaiming(0, 1)); }},
  };
#ifndef _WIN32
  // Formats the stand-in's decoder has no codec for.
  cases.push_back({"tiff", [](const TempFolder &folder, const std::string &name) {
                     WriteBytes(folder, name, Tiff(Gradient()));
                   }});
  cases.push_back({"icon", [](const TempFolder &folder, const std::string &name) {
                     WriteBytes(folder, name, Ico(Gradient()));
                   }});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, ImageDecoderRefuses, ::testing::ValuesIn(Refused()),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) {
                           return std::string(info.param.name);
                         });

// The largest side decodes; one more pixel is refused, before any pixel is decoded.
TEST(ImageDecoderSizes, LargestSideDecodesAndOneMoreIsRefused) {
  TempFolder folder("decode-sizes");
  const unsigned largest = platform::ImageDecoder::kMaxSide;
  const struct {
    unsigned width, height;
    bool decodes;
  } cases[] = {{largest, 1, true}, {1, largest, true}, {largest + 1, 1, false}, {1, largest + 1, false}};
  platform::ImageDecoder decoder;
  for (const auto &c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
    SCOPED_TRACE(name);
    ASSERT_TRUE(SaveFile(folder.File(name), Png(Gradient(c.width, c.height))));
    platform::DecodedImage image;
    EXPECT_EQ(decoder.Decode(folder.WideFile(name).c_str(), &image), c.decodes);
    EXPECT_EQ(image.width, c.decodes ? c.width : 0u);
    EXPECT_EQ(image.pixels.size(), c.decodes ? static_cast<size_t>(c.width) * c.height * 4 : 0u);
  }
}

#ifdef _WIN32
// A pipe whose server waits for a client: a decoder that opened it for reading would wait
// forever for bytes. The NUL device likewise names no file.
TEST(ImageDecoderSpecialFiles, PipeAndDeviceReturnFalseWithoutBlocking) {
  const std::wstring pipe = L"\\\\.\\pipe\\kudovane-decode-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  platform::ImageDecoder decoder;
  platform::DecodedImage image;
  EXPECT_FALSE(decoder.Decode(pipe.c_str(), &image));
  EXPECT_FALSE(decoder.Decode(L"NUL", &image));
  CloseHandle(server);
}

// A file its writer holds open, letting others read, still decodes.
TEST(ImageDecoderSpecialFiles, FileOpenForWritingDecodes) {
  TempFolder folder("decode-open");
  ASSERT_TRUE(SaveFile(folder.File("open.png"), Png(Gradient())));
  HANDLE writer = CreateFileW(folder.WideFile("open.png").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  platform::ImageDecoder decoder;
  platform::DecodedImage image;
  EXPECT_TRUE(decoder.Decode(folder.WideFile("open.png").c_str(), &image));
  EXPECT_EQ(image.width, 7u);
  CloseHandle(writer);
}
#else
// A FIFO with no writer, opened for reading the ordinary way, waits for one forever; an
// endless device never ends a read.
TEST(ImageDecoderSpecialFiles, FifoAndDeviceReturnFalseWithoutBlocking) {
  TempFolder folder("decode-fifo");
  ASSERT_EQ(mkfifo(folder.File("fifo.png").c_str(), 0600), 0);
  platform::ImageDecoder decoder;
  platform::DecodedImage image;
  EXPECT_FALSE(decoder.Decode(folder.WideFile("fifo.png").c_str(), &image));
  EXPECT_FALSE(decoder.Decode(L"/dev/zero", &image));
}
#endif

// ---- threads ----

// What one thread's decoder made of one file, decoded rounds times.
struct ThreadResult {
  int decoded = 0;
  bool sameEachTime = true;
  platform::DecodedImage image;
};

// Waits until every thread that shares ready has arrived, then decodes.
void DecodeRounds(const std::wstring &path, int rounds, std::atomic<int> *ready, int threads,
                  ThreadResult *result) {
  platform::ImageDecoder decoder;
  ready->fetch_add(1);
  while (ready->load() < threads)
    std::this_thread::yield();
  for (int i = 0; i < rounds; ++i) {
    platform::DecodedImage image;
    if (!decoder.Decode(path.c_str(), &image))
      continue;
    ++result->decoded;
    if (i > 0 && image.pixels != result->image.pixels)
      result->sameEachTime = false;
    result->image = std::move(image);
  }
}

TEST(ImageDecoderThreads, DecodesOnAThreadOtherThanTheMainOne) {
  TempFolder folder("decode-thread");
  ASSERT_TRUE(SaveFile(folder.File("gradient.png"), Png(Gradient())));
  std::atomic<int> ready{0};
  ThreadResult result;
  std::thread::id worker;
  std::thread thread([&] {
    worker = std::this_thread::get_id();
    DecodeRounds(folder.WideFile("gradient.png"), 1, &ready, 1, &result);
  });
  thread.join();
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(result.decoded, 1);
  EXPECT_EQ(result.image.pixels, Gradient().pixels);
}

// Two decoders, one a thread, decoding different formats at the same time.
TEST(ImageDecoderThreads, TwoDecodersOnTwoThreadsAtOnce) {
  TempFolder folder("decode-two-threads");
  const Picture gradient = Gradient(300, 200);
  ASSERT_TRUE(SaveFile(folder.File("gradient.png"), Png(gradient)));
  ASSERT_TRUE(SaveFile(folder.File("quadrants.jpg"), Jpeg(Quadrants())));
  const int kRounds = 20;
  std::atomic<int> ready{0};
  ThreadResult png, jpeg;
  std::thread first(DecodeRounds, folder.WideFile("gradient.png"), kRounds, &ready, 2, &png);
  std::thread second(DecodeRounds, folder.WideFile("quadrants.jpg"), kRounds, &ready, 2, &jpeg);
  first.join();
  second.join();
  EXPECT_EQ(png.decoded, kRounds);
  EXPECT_TRUE(png.sameEachTime);
  EXPECT_EQ(png.image.pixels, gradient.pixels);
  EXPECT_EQ(jpeg.decoded, kRounds);
  EXPECT_TRUE(jpeg.sameEachTime);
  EXPECT_EQ(jpeg.image.width, 32u);
}

}  // namespace
