// The still decoders: every format's pixels against the picture another encoder wrote and
// against the stand-in host's file loader (the largest difference is printed); files no
// decoder here takes; damaged files refused before their claimed memory; the stop check
// ending a decode at a row; special files without blocking; two threads at once; and a
// one-frame GIF decoded on the worker from its load's decoder state.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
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
#include "image/PictureLoadJob.h"
#include "image/still/StillDecoder.h"
#include "image/worker/DecodeWorker.h"
#include "tests/still/StillFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkerGate.h"

using namespace stillfiles;

namespace {

const StopCheck kNeverStop = [] { return false; };

// Releases a host texture.
struct TextureHolder {
  Texture *texture;
  ~TextureHolder() {
    if (texture)
      texture->Release();
  }
};

// The largest difference of a colour channel where the alpha is not 0, and whether every
// alpha is equal; over two pictures of one size.
struct Difference {
  int colour = 0;
  bool alphaEqual = true;
};

Difference Compare(const uint8_t *a, const uint8_t *b, size_t size) {
  Difference difference;
  for (size_t i = 0; i < size; i += 4) {
    if (a[i + 3] != b[i + 3])
      difference.alphaEqual = false;
    for (size_t c = 0; a[i + 3] != 0 && c < 3; ++c)
      difference.colour = std::max(difference.colour, std::abs(int(a[i + c]) - int(b[i + c])));
  }
  return difference;
}

// ---- the formats ----

struct FormatCase {
  const char *name;  // also the file's name
  std::function<Bytes()> file;
  std::function<Picture()> expected;
  // Largest colour difference from the picture written: chroma halved both ways (4:2:0)
  // blurs the Photo's sharp colour rim by up to about 95.
  int tolerance;
  int hostDifference;  // largest colour difference from the host loader's; -1: it reads none
};

void PrintTo(const FormatCase &c, std::ostream *out) {
  *out << c.name;
}

class StillFormats : public ::testing::TestWithParam<FormatCase> {};

// Every pixel as written, alpha exact, colours not premultiplied (compared only where the
// alpha is not 0), rows from the top.
TEST_P(StillFormats, DecodesEveryPixelAsWritten) {
  const FormatCase &c = GetParam();
  TempFolder folder(std::string("still-") + c.name);
  ASSERT_TRUE(SaveFile(folder.File(c.name), c.file()));
  const Picture expected = c.expected();

  DecodedImage image;
  ASSERT_EQ(DecodeStillFile(folder.WideFile(c.name).c_str(), kNeverStop, &image), StillOutcome::kDecoded);
  ASSERT_EQ(image.width, expected.width);
  ASSERT_EQ(image.height, expected.height);
  ASSERT_EQ(image.pixels.size(), expected.pixels.size());
  const Difference difference = Compare(image.pixels.data(), expected.pixels.data(), image.pixels.size());
  EXPECT_TRUE(difference.alphaEqual);
  EXPECT_LE(difference.colour, c.tolerance);
  std::cout << "[ measured ] " << c.name << ": largest difference from the picture written "
            << difference.colour << "\n";
}

// The texture made of the decoded pixels against the one the host's file loader makes of
// the file: same size, same alpha, colours within the case's bound.
TEST_P(StillFormats, AgainstTheHostsFileLoader) {
  const FormatCase &c = GetParam();
  TempFolder folder(std::string("still-host-") + c.name);
  ASSERT_TRUE(SaveFile(folder.File(c.name), c.file()));
  TextureHolder fromFile{GS->CreateTextureFromFile(folder.WideFile(c.name).c_str(), true)};
  ASSERT_EQ(fromFile.texture != nullptr, c.hostDifference >= 0);
  if (!fromFile.texture)
    return;

  DecodedImage image;
  ASSERT_EQ(DecodeStillFile(folder.WideFile(c.name).c_str(), kNeverStop, &image), StillOutcome::kDecoded);
  TextureHolder fromPixels{
      GS->CreateTexture(image.width, image.height, GS_RGBA, image.pixels.data(), true, true)};
  ASSERT_NE(fromPixels.texture, nullptr);
  ASSERT_EQ(fromPixels.texture->Width(), fromFile.texture->Width());
  ASSERT_EQ(fromPixels.texture->Height(), fromFile.texture->Height());
  const Difference difference = Compare(hostlib::TexturePixels(fromPixels.texture),
                                        hostlib::TexturePixels(fromFile.texture), image.pixels.size());
  EXPECT_TRUE(difference.alphaEqual);
  EXPECT_LE(difference.colour, c.hostDifference);
  std::cout << "[ measured ] " << c.name << ": largest difference from the host's loader "
            << difference.colour << "\n";
}

// A PNG without its last chunk, IEND.
Bytes CutBeforeItsEnd(Bytes png) {
  png.resize(png.size() - 12);
  return png;
}

JpegOptions Sampled(int lumaSampling) {
  JpegOptions options;
  options.lumaSampling = lumaSampling;
  return options;
}

JpegOptions Progressive() {
  JpegOptions options;
  options.progressive = true;
  return options;
}

JpegOptions Gray() {
  JpegOptions options;
  options.gray = true;
  options.lumaSampling = 1;
  return options;
}

JpegOptions Cmyk() {
  JpegOptions options;
  options.cmyk = true;
  options.lumaSampling = 1;
  return options;
}

// The Photo's colours as C, M and Y, and a black that falls from left to right.
Picture CmykPhoto() {
  Picture picture = Photo(96, 64);
  for (unsigned y = 0; y < picture.height; ++y) {
    for (unsigned x = 0; x < picture.width; ++x)
      picture.pixels[(size_t(y) * picture.width + x) * 4 + 3] = static_cast<uint8_t>(255 - x);
  }
  return picture;
}

JpegOptions Arithmetic() {
  JpegOptions options;
  options.arithmetic = true;
  return options;
}

// The picture's gray as libjpeg's compressor computes it.
Picture GrayOf(Picture picture) {
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    const uint8_t *p = &picture.pixels[i];
    const uint8_t gray = uint8_t((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
    picture.pixels[i] = picture.pixels[i + 1] = picture.pixels[i + 2] = gray;
  }
  return picture;
}

std::vector<FormatCase> Formats() {
  const auto photo = [] { return Photo(96, 64); };
  return {
      {"gradient.png", [] { return StbPng(Gradient()); }, [] { return Gradient(); }, 0, 0},
      {"interlaced.png", [] { return SpngInterlaced(Gradient(33, 17)); }, [] { return Gradient(33, 17); }, 0,
       0},
      // libspng ends it without its end-of-image result.
      {"interlaced_one_row.png", [] { return SpngInterlaced(Gradient(33, 1)); },
       [] { return Gradient(33, 1); }, 0, 0},
      // The image data is whole: it shows, where the host's loader wants the end chunk.
      {"cut_before_its_end.png", [] { return CutBeforeItsEnd(StbPng(Gradient())); },
       [] { return Gradient(); }, 0, -1},
      {"sixteen_bits.png", [] { return Spng16(Gradient()); }, [] { return Gradient(); }, 0, 0},
      {"palette.png", [] { return SpngPalette(Gradient()); }, [] { return Gradient(); }, 0, 0},
      {"quadrants.jpg", [] { return StbJpeg(Quadrants(), 95); }, [] { return Quadrants(); }, 6, 2},
      {"photo_444.jpg", [] { return StbJpeg(Photo(96, 64), 95); }, photo, 24, 3},
      {"photo_420.jpg", [] { return StbJpeg(Photo(96, 64), 80); }, photo, 100, 4},
      {"libjpeg_420.jpg", [] { return LibjpegJpeg(Photo(96, 64), Sampled(2)); }, photo, 100, 4},
      {"libjpeg_444.jpg", [] { return LibjpegJpeg(Photo(96, 64), Sampled(1)); }, photo, 40, 3},
      {"progressive.jpg", [] { return LibjpegJpeg(Photo(96, 64), Progressive()); }, photo, 100, 4},
      {"gray.jpg", [] { return LibjpegJpeg(Photo(96, 64), Gray()); }, [] { return GrayOf(Photo(96, 64)); },
       16, 2},
      {"cmyk.jpg", [] { return LibjpegJpeg(CmykPhoto(), Cmyk()); }, [] { return CmykShown(CmykPhoto()); }, 40,
       3},
      {"arithmetic.jpg", [] { return LibjpegJpeg(Photo(96, 64), Arithmetic()); }, photo, 100, -1},
      {"gradient.bmp", [] { return StbBmp(Gradient()); }, [] { return Opaque(Gradient()); }, 0, 0},
      {"alpha.bmp", [] { return StbBmp32(Gradient()); }, [] { return Gradient(); }, 0, 0},
      {"raw.tga", [] { return StbTga(Gradient(), false); }, [] { return Gradient(); }, 0, 0},
      {"runs.tga", [] { return StbTga(Gradient(40, 9), true); }, [] { return Gradient(40, 9); }, 0, 0},
  };
}

std::string FileCaseName(std::string name) {
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, StillFormats, ::testing::ValuesIn(Formats()),
                         [](const ::testing::TestParamInfo<FormatCase> &info) {
                           return FileCaseName(info.param.name);
                         });

// ---- what no decoder here takes, and damaged files ----

struct NotMineCase {
  const char *name;
  // Makes what the path names inside the folder; the path is the folder's file name.
  std::function<void(const TempFolder &folder, const std::string &name)> make;
};

void PrintTo(const NotMineCase &c, std::ostream *out) {
  *out << c.name;
}

void Write(const TempFolder &folder, const std::string &name, const Bytes &bytes) {
  ASSERT_TRUE(SaveFile(folder.File(name), bytes));
}

class StillNotMine : public ::testing::TestWithParam<NotMineCase> {};

// Left to the host's loader, at once, with an empty picture.
TEST_P(StillNotMine, LeavesItToTheHostsLoader) {
  const NotMineCase &c = GetParam();
  TempFolder folder(std::string("still-not-mine-") + c.name);
  c.make(folder, c.name);
  if (HasFatalFailure())
    return;
  DecodedImage image{3, 3, PixelBuffer(36, 1)};
  EXPECT_EQ(DecodeStillFile(folder.WideFile(c.name).c_str(), kNeverStop, &image), StillOutcome::kNotMine);
  EXPECT_EQ(image.width, 0u);
  EXPECT_TRUE(image.pixels.empty());
}

std::vector<NotMineCase> NotMine() {
  return {
      {"missing", [](const TempFolder &, const std::string &) {}},
      {"folder", [](const TempFolder &folder,
                    const std::string &name) { std::filesystem::create_directory(folder.Path() / name); }},
      {"empty", [](const TempFolder &folder, const std::string &name) { Write(folder, name, {}); }},
      {"text",
       [](const TempFolder &folder, const std::string &name) {
         const std::string text = "no picture here\n";
         Write(folder, name, Bytes(text.begin(), text.end()));
       }},
      {"tiff",
       [](const TempFolder &folder, const std::string &name) { Write(folder, name, Tiff(Gradient())); }},
      {"icon",
       [](const TempFolder &folder, const std::string &name) { Write(folder, name, Ico(Gradient())); }},
      {"gif_named_png", [](const TempFolder &folder,
                           const std::string &name) { Write(folder, name, OneFrameGif(Gradient())); }},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, StillNotMine, ::testing::ValuesIn(NotMine()),
                         [](const ::testing::TestParamInfo<NotMineCase> &info) {
                           return std::string(info.param.name);
                         });

class StillDamaged : public ::testing::TestWithParam<Damaged> {};

// A failure (or, for what no decoder here takes, the host's loader) with an empty picture.
// Those claiming more than a texture holds are refused at their header: no row is reached.
TEST_P(StillDamaged, FailsWithoutPixels) {
  const Damaged &c = GetParam();
  const Bytes file = c.file();
  int rows = 0;
  DecodedImage image{3, 3, PixelBuffer(36, 1)};
  const StillOutcome outcome = DecodeStill(
      file.data(), file.size(), [&rows] { return ++rows, false; }, &image);
  EXPECT_EQ(outcome, c.ours ? StillOutcome::kFailed : StillOutcome::kNotMine);
  EXPECT_EQ(image.width, 0u);
  EXPECT_TRUE(image.pixels.empty());
  if (std::string(c.name).find("claims") == 0) {
    EXPECT_EQ(rows, 0);
  }
  // Those claiming a large picture they do not hold end at their first missing rows.
  if (std::string(c.name).find("short_of") == 0) {
    EXPECT_LT(rows, 64);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, StillDamaged, ::testing::ValuesIn(DamagedFiles()),
                         [](const ::testing::TestParamInfo<Damaged> &info) {
                           return FileCaseName(info.param.name);
                         });

// The largest side decodes; one more pixel is refused, before any pixel is decoded.
TEST(StillSizes, LargestSideDecodesAndOneMoreIsRefused) {
  const unsigned largest = kMaxStillSide;
  const struct {
    unsigned width, height;
    bool decodes;
  } sizes[] = {{largest, 1, true}, {1, largest, true}, {largest + 1, 1, false}, {1, largest + 1, false}};
  for (const auto &size : sizes) {
    const Picture picture = Opaque(Gradient(size.width, size.height));
    for (const Bytes &file : {StbPng(picture), StbJpeg(picture, 95), StbBmp(picture)}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " format " +
                   std::to_string(int(StillFormatOf(file.data(), file.size()))));
      DecodedImage image;
      EXPECT_EQ(DecodeStill(file.data(), file.size(), kNeverStop, &image),
                size.decodes ? StillOutcome::kDecoded : StillOutcome::kFailed);
      EXPECT_EQ(image.width, size.decodes ? size.width : 0u);
      EXPECT_EQ(image.pixels.size(), size.decodes ? size_t(size.width) * size.height * 4 : 0u);
    }
  }
}

// ---- the stop check ----

struct StopCase {
  const char *name;
  std::function<Bytes()> file;
  int askedBeforeStop;  // times the check answers false
};

void PrintTo(const StopCase &c, std::ostream *out) {
  *out << c.name;
}

class StillStop : public ::testing::TestWithParam<StopCase> {};

// The decode ends at the row where the check first says stop: it is asked no more, and
// nothing is kept.
TEST_P(StillStop, EndsAtTheRowItIsAsked) {
  const StopCase &c = GetParam();
  const Bytes file = c.file();
  int asked = 0;
  const StopCheck stop = [&] { return ++asked > c.askedBeforeStop; };
  DecodedImage image;
  EXPECT_EQ(DecodeStill(file.data(), file.size(), stop, &image), StillOutcome::kStopped);
  EXPECT_EQ(asked, c.askedBeforeStop + 1);
  EXPECT_EQ(image.width, 0u);
  EXPECT_TRUE(image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StillStop,
    ::testing::Values(StopCase{"Png", [] { return StbPng(Photo(512, 2048)); }, 100},
                      StopCase{"InterlacedPng", [] { return SpngInterlaced(Photo(256, 1024)); }, 700},
                      StopCase{"Jpeg", [] { return StbJpeg(Photo(512, 2048), 90); }, 100},
                      StopCase{"ProgressiveJpeg", [] { return LibjpegJpeg(Photo(512, 2048), Progressive()); },
                               100},
                      StopCase{"BmpBeforeItsDecode", [] { return StbBmp(Photo(512, 512)); }, 0},
                      StopCase{"TgaAfterItsDecode", [] { return StbTga(Photo(512, 512), true); }, 1}),
    [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

// A progressive picture's scans are all read before its first row, and the check is asked
// while they are: one cut in its later scans stops before the cut is reached, where a
// decode that is not stopped fails there.
TEST(StillStopWhileReading, AProgressiveJpegStopsBeforeItsFirstRow) {
  Bytes file = LibjpegJpeg(Photo(256, 1024), Progressive());
  file.resize(file.size() * 4 / 5);
  DecodedImage image;
  EXPECT_EQ(DecodeStill(file.data(), file.size(), kNeverStop, &image), StillOutcome::kFailed);
  int asked = 0;
  EXPECT_EQ(DecodeStill(
                file.data(), file.size(), [&] { return ++asked > 20; }, &image),
            StillOutcome::kStopped);
  EXPECT_EQ(asked, 21);
  EXPECT_TRUE(image.pixels.empty());
}

// ---- special files ----

#ifdef _WIN32
// A pipe whose server waits for a client: a decoder that opened it for reading would wait
// forever for bytes. The NUL device likewise names no file.
TEST(StillSpecialFiles, PipeAndDeviceAreNotReadWithoutBlocking) {
  const std::wstring pipe = L"\\\\.\\pipe\\kudovane-still-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  DecodedImage image;
  EXPECT_EQ(DecodeStillFile(pipe.c_str(), kNeverStop, &image), StillOutcome::kNotMine);
  EXPECT_EQ(DecodeStillFile(L"NUL", kNeverStop, &image), StillOutcome::kNotMine);
  CloseHandle(server);
}

// A file its writer holds open, letting others read, still decodes.
TEST(StillSpecialFiles, FileOpenForWritingDecodes) {
  TempFolder folder("still-open");
  ASSERT_TRUE(SaveFile(folder.File("open.png"), StbPng(Gradient())));
  HANDLE writer = CreateFileW(folder.WideFile("open.png").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DecodedImage image;
  EXPECT_EQ(DecodeStillFile(folder.WideFile("open.png").c_str(), kNeverStop, &image), StillOutcome::kDecoded);
  EXPECT_EQ(image.width, 7u);
  CloseHandle(writer);
}
#else
// A FIFO with no writer, opened for reading the ordinary way, waits for one forever; an
// endless device never ends a read.
TEST(StillSpecialFiles, FifoAndDeviceAreNotReadWithoutBlocking) {
  TempFolder folder("still-fifo");
  ASSERT_EQ(mkfifo(folder.File("fifo.png").c_str(), 0600), 0);
  DecodedImage image;
  EXPECT_EQ(DecodeStillFile(folder.WideFile("fifo.png").c_str(), kNeverStop, &image), StillOutcome::kNotMine);
  EXPECT_EQ(DecodeStillFile(L"/dev/zero", kNeverStop, &image), StillOutcome::kNotMine);
}
#endif

// ---- threads ----

// What one thread made of one file, decoded rounds times.
struct ThreadResult {
  int decoded = 0;
  bool sameEachTime = true;
  DecodedImage image;
};

// Where the threads of a test wait for each other, so that they decode at the same time.
class StartLine {
public:
  explicit StartLine(int threads) : waiting_(threads) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--waiting_ == 0)
      allHere_.notify_all();
    allHere_.wait(lock, [this] { return waiting_ == 0; });
  }

private:
  std::mutex mutex_;
  std::condition_variable allHere_;
  int waiting_;
};

// Waits until every thread of start has arrived, then decodes.
void DecodeRounds(const std::wstring &path, int rounds, StartLine *start, ThreadResult *result) {
  start->ArriveAndWait();
  for (int i = 0; i < rounds; ++i) {
    DecodedImage image;
    if (DecodeStillFile(path.c_str(), kNeverStop, &image) != StillOutcome::kDecoded)
      continue;
    ++result->decoded;
    if (i > 0 && image.pixels != result->image.pixels)
      result->sameEachTime = false;
    result->image = std::move(image);
  }
}

// Two threads decoding different formats at the same time.
TEST(StillThreads, TwoThreadsAtOnce) {
  TempFolder folder("still-two-threads");
  const Picture gradient = Gradient(300, 200);
  ASSERT_TRUE(SaveFile(folder.File("gradient.png"), StbPng(gradient)));
  ASSERT_TRUE(SaveFile(folder.File("quadrants.jpg"), StbJpeg(Quadrants(), 95)));
  const int kRounds = 20;
  StartLine start(2);
  ThreadResult png, jpeg;
  std::thread first(DecodeRounds, folder.WideFile("gradient.png"), kRounds, &start, &png);
  std::thread second(DecodeRounds, folder.WideFile("quadrants.jpg"), kRounds, &start, &jpeg);
  first.join();
  second.join();
  EXPECT_EQ(png.decoded, kRounds);
  EXPECT_TRUE(png.sameEachTime);
  EXPECT_EQ(png.image.pixels, PixelBuffer(gradient.pixels.begin(), gradient.pixels.end()));
  EXPECT_EQ(jpeg.decoded, kRounds);
  EXPECT_TRUE(jpeg.sameEachTime);
  EXPECT_EQ(jpeg.image.width, 32u);
}

// ---- a one-frame GIF on the worker ----

// The job's result for a GIF of these bytes, loaded on a worker of its own.
std::shared_ptr<PictureLoadJob> LoadGifOnAWorker(const Bytes &gif, const char *name) {
  TempFolder folder(name);
  EXPECT_TRUE(SaveFile(folder.File("picture.gif"), gif));
  DecodeWorker worker(1);
  WorkerGate gate(worker, 1);
  auto job =
      std::make_shared<PictureLoadJob>(nullptr, folder.WideFile("picture.gif"), PictureKind::kGif, true);
  worker.Post(job);
  gate.WaitIdle();
  EXPECT_TRUE(job->Done());
  return job;
}

// Decoded from the load's own decoder state, to the picture written: the still result,
// transparent where the GIF is.
TEST(StillOneFrameGif, DecodesOnTheWorkerFromItsLoad) {
  const auto job = LoadGifOnAWorker(OneFrameGif(Gradient()), "still-one-frame-gif");
  ASSERT_EQ(job->result, PictureLoadJob::Result::kStill);
  const Picture expected = GifPicture(Gradient());
  ASSERT_EQ(job->still.width, expected.width);
  ASSERT_EQ(job->still.height, expected.height);
  const Difference difference =
      Compare(job->still.pixels.data(), expected.pixels.data(), expected.pixels.size());
  EXPECT_TRUE(difference.alphaEqual);
  EXPECT_EQ(difference.colour, 0);
  EXPECT_EQ(job->animation, nullptr);
}

// A GIF that reads but holds no frame has nothing to decode: the host's loader tries it.
TEST(StillOneFrameGif, NoFrameIsLeftToTheHostsLoader) {
  Bytes gif = OneFrameGif(Gradient());
  // Header, screen descriptor and colour table, then the trailer where the frame began.
  const size_t frame = 13 + 3 * 64;
  ASSERT_GT(gif.size(), frame);
  gif.resize(frame);
  gif.push_back(0x3B);
  const auto job = LoadGifOnAWorker(gif, "still-no-frame-gif");
  EXPECT_EQ(job->result, PictureLoadJob::Result::kNotDecoded);
  EXPECT_TRUE(job->still.pixels.empty());
}

}  // namespace
