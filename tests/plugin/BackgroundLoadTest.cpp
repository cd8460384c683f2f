// Loads on the decode worker through the source: the same pictures as the calling thread
// shows, the previous picture kept until the new one is ready, the newest command winning,
// and the worker's life around sources that go, change path or wait while the module's
// worker stops. Tests wait for the worker to be idle, then Tick, never for a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "image/animation/AnimationPlayer.h"
#include "image/worker/DecodeWorker.h"
#include "plugin/Callbacks.h"
#include "source/VoteImageSource.h"
#include "tests/plugin/HeldRead.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/support/ApngWriter.h"
#include "tests/support/GifFiles.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkerGate.h"
#include "tests/webp/WebpFiles.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// A gate the worker waits at until the test opens it, telling the test when it arrived.
class Gate {
public:
  void Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void WaitArrived(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

// An animation that decodes as the one it wraps, except that the decode of each frame given
// a gate waits there until the test opens it: the frame job that decodes it stays running.
class GatedFrames : public Animation {
public:
  GatedFrames(std::shared_ptr<Animation> inner, std::vector<std::pair<unsigned, Gate *>> gates)
      : inner_(std::move(inner)), gates_(std::move(gates)) {}

  AnimationOutcome Open(FileBytes bytes, const wchar_t *path, AnimationLog &log) override {
    return inner_->Open(std::move(bytes), path, log);
  }
  unsigned Width() const override { return inner_->Width(); }
  unsigned Height() const override { return inner_->Height(); }
  unsigned FrameCount() const override { return inner_->FrameCount(); }
  std::vector<uint64_t> FrameTimes() const override { return inner_->FrameTimes(); }
  uint32_t Plays() const override { return inner_->Plays(); }
  bool DecodeFrame(unsigned frame) override {
    for (const auto &gate : gates_)
      if (gate.first == frame)
        gate.second->Arrive();
    return inner_->DecodeFrame(frame);
  }
  const uint8_t *FrameImage() const override { return inner_->FrameImage(); }
  int FrameInImage() const override { return inner_->FrameInImage(); }
  void Release() override { inner_->Release(); }
  void TakeFrameImage(PixelBuffer &pixels) override { inner_->TakeFrameImage(pixels); }

private:
  const std::shared_ptr<Animation> inner_;
  const std::vector<std::pair<unsigned, Gate *>> gates_;
};

// The texture a Render of source draws; nullptr when it draws nothing.
const Texture *TextureOf(ImageSource &source) {
  hostlib::ClearDraws();
  source.Render(Vect2(0, 0), Vect2(1, 1));
  hostlib::DrawRecord draw = {};
  if (!hostlib::GetDraw(0, &draw))
    return nullptr;
  return draw.texture;
}

// The pixels a texture shows and its size.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> pixels;
  int origin = -1;
};

Picture Shown(const Texture *texture) {
  Picture picture;
  if (!texture)
    return picture;
  picture.width = texture->Width();
  picture.height = texture->Height();
  const uint8_t *pixels = hostlib::TexturePixels(texture);
  picture.pixels.assign(pixels, pixels + size_t(picture.width) * picture.height * 4);
  picture.origin = hostlib::TextureOrigin(texture);
  return picture;
}

// The largest difference of one channel between two pictures of one size.
int LargestDifference(const Picture &a, const Picture &b) {
  int largest = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  return largest;
}

// A width by height picture whose every pixel differs from its neighbours.
std::vector<uint8_t> Gradient(int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t *p = &pixels[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(x * 255 / (width - 1));
      p[1] = uint8_t(y * 255 / (height - 1));
      p[2] = uint8_t((x + y) * 4);
      p[3] = 255;
    }
  }
  return pixels;
}

// Blocks of 8 pixels a side in four flat colours, which JPEG keeps nearly exact.
std::vector<uint8_t> Blocks(int width, int height) {
  const uint8_t colours[4][3] = {{200, 10, 30}, {20, 180, 40}, {30, 60, 220}, {240, 240, 240}};
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t *colour = colours[(y / 8 + x / 8) % 4];
      uint8_t *p = &pixels[(size_t(y) * width + x) * 4];
      p[0] = colour[0], p[1] = colour[1], p[2] = colour[2], p[3] = 255;
    }
  }
  return pixels;
}

// A GIF of frames of one colour each (red, green, blue, white in turn), delay hundredths
// apiece; frame damaged (if not -1) cannot be decoded.
std::vector<uint8_t> TimedGif(uint16_t side, int frames, uint16_t delay, int damaged = -1) {
  gifwriter::Image image = gifwriter::SolidSquare(side, frames);
  for (size_t i = 0; i < image.frames.size(); ++i) {
    image.frames[i].control = true;
    image.frames[i].delay = delay;
    image.frames[i].damaged = int(i) == damaged;
  }
  image.loops = 0;
  return gifwriter::Encode(image);
}

// An animation of frames frames of one colour each (red, green, blue, white in turn), 4
// hundredths apiece, looping.
constexpr uint32_t kTurns[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};

std::vector<uint8_t> TimedWebp(unsigned side, int frames) {
  std::vector<webpfiles::Frame> all;
  for (int i = 0; i < frames; ++i) {
    webpfiles::Picture picture{side, side, {}};
    const uint32_t rgba = kTurns[i % 4];
    for (unsigned pixel = 0; pixel < side * side; ++pixel)
      picture.rgba.insert(picture.rgba.end(),
                          {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)});
    webpfiles::Frame frame;
    frame.still = webpfiles::EncodeStill(picture, true);
    frame.duration = 40;
    all.push_back(frame);
  }
  return webpfiles::MuxAnimation(side, side, all, 0);
}

// An animated PNG as TimedWebp's; frame damaged (if not -1) holds data that cannot be
// inflated, and with badSequence one sequence number is out of order (the animation is
// damaged: its default image shows).
std::vector<uint8_t> TimedApng(uint32_t side, int frames, int damaged = -1, bool badSequence = false) {
  apngwriter::Image image;
  image.width = side;
  image.height = side;
  for (int i = 0; i < frames; ++i) {
    apngwriter::Frame frame = apngwriter::SolidFrame(0, 0, side, side, kTurns[i % 4]);
    frame.delayNumerator = 4;
    frame.delayDenominator = 100;
    image.frames.push_back(frame);
  }
  std::vector<apngwriter::Chunk> chunks = apngwriter::Chunks(image);
  int fdat = 0;
  for (apngwriter::Chunk &chunk : chunks) {
    if (chunk.type != "fdAT")
      continue;
    if (++fdat == damaged)
      std::fill(chunk.data.begin() + 6, chunk.data.end(), 0xFF);
    if (badSequence && fdat == 2)
      apngwriter::Put32(chunk.data, 0, 99);
  }
  return apngwriter::Serialise(chunks);
}

// TimedApng's file cut after its default image's IDAT: the animation is damaged, the
// default image's data whole.
std::vector<uint8_t> CutApng(uint32_t side) {
  apngwriter::Image image;
  image.width = side;
  image.height = side;
  for (int i = 0; i < 3; ++i)
    image.frames.push_back(apngwriter::SolidFrame(0, 0, side, side, kTurns[i]));
  std::vector<apngwriter::Chunk> chunks = apngwriter::Chunks(image);
  const auto idat = std::find_if(chunks.begin(), chunks.end(),
                                 [](const apngwriter::Chunk &chunk) { return chunk.type == "IDAT"; });
  chunks.erase(idat + 1, chunks.end());
  return apngwriter::Serialise(chunks);
}

class BackgroundLoadTest : public SceneFixture {
protected:
  BackgroundLoadTest() {
    sceneElement.SetString(L"sceneGuid", L"{5CE4B000-0000-0000-0000-000000000001}");
    fake.nativeFiles = true;  // the follow sees the files as they are
  }
  ~BackgroundLoadTest() override {
    worker.Release();
    worker.WaitIdle();
    VoteImageSource::OpenBackgroundLoads();  // a case that stopped it leaves it taking loads
  }

  // A source whose construction shows path on this thread; its later loads run in the
  // background when background is set.
  SourcePtr Create(const std::wstring &path, bool background = true) {
    data->SetString(L"path", path.c_str());
    data->SetInt(L"loadInBackground", background ? 1 : 0);
    SourcePtr source(CreateSource(data));
    EXPECT_NE(source, nullptr);
    return source;
  }
  // The host changes the path: a load in the background.
  void LoadLater(ImageSource &source, const std::wstring &path) {
    data->SetString(L"path", path.c_str());
    source.UpdateSettings();
  }
  // Waits until the worker has nothing queued or running; a Tick of no time then shows it.
  void Settle(ImageSource &source) {
    worker.WaitIdle();
    source.Tick(0.0f);
  }
  void Command(int id, const std::wstring &path, const char *hints) {
    const std::wstring text =
        std::to_wstring(id) + L"|" + path + L"|" + std::wstring(hints, hints + strlen(hints));
    fake.WriteUtf16(L"JXKudovane", std::u16string(text.begin(), text.end()));
  }
  std::wstring Png(const std::string &name, int width, int height, uint32_t color = 0xFF336699u) {
    WritePng(folder.File(name), width, height, color);
    return folder.WideFile(name);
  }
  std::wstring Gif(const std::string &name, const std::vector<uint8_t> &bytes) {
    EXPECT_TRUE(gifwriter::WriteFile(folder.File(name), bytes));
    return folder.WideFile(name);
  }
  // A source that loads a GIF of four frames of 4 hundredths in the background: frame 0
  // shows, and the frames after it are posted to the worker to decode ahead; held, when
  // asked, so that none of them has decoded yet.
  SourcePtr PlayFourFrames(bool holdFramesAhead = false) {
    SourcePtr source = Create(Png("first.png", 8, 8));
    LoadLater(*source, Gif("late.gif", TimedGif(16, 4, 4)));
    worker.WaitIdle();
    if (holdFramesAhead)
      worker.Hold();
    source->Tick(0.0f);
    return source;
  }
  // The colour of the top left pixel of what source draws.
  static uint32_t Corner(ImageSource &source) {
    const uint8_t *pixels = hostlib::TexturePixels(TextureOf(source));
    return pixels ? uint32_t(pixels[0]) << 16 | uint32_t(pixels[1]) << 8 | pixels[2] : 0;
  }
  // The frames of a playing GIF of 4 hundredths a frame (each of a colour other than the
  // one before) decoded ahead: with the worker held, Ticks source a frame's time at a time
  // until a frame does not show, or limit did. Frames decoded on the calling thread all show.
  // firstStep: the first Tick's seconds, when the play is not midway through a frame.
  unsigned FramesReadyWhileHeld(ImageSource &source, unsigned limit, float firstStep = 0.04f) {
    worker.WaitIdle();
    worker.Hold();
    unsigned shown = 0;
    for (; shown < limit; ++shown) {
      const uint32_t before = Corner(source);
      source.Tick(shown == 0 ? firstStep : 0.04f);
      if (Corner(source) == before)
        break;
    }
    worker.Release();
    return shown;
  }

  TempFolder folder{"plugin-background"};
  WorkerGate worker;  // the module's
};

// ---- the same picture as the calling thread ----

enum class Format {
  kPng,
  kJpeg,
  kBmp,
  kOneFrameGif,
  kPlayingGif,
  kStillGif,
  kDamagedPng,
  kDamagedGif,
  kMissing,
  kLosslessWebp,
  kLossyWebp,
  kPlayingWebp,
  kStillWebp,
  kDamagedWebp,
  kPlayingApng,
  kStillApng,
  kDamagedApng,
  kCutApng,
};

struct SameCase {
  const char *name;
  Format format;
  const char *file;
  int tolerance;  // JPEG decoders may round differently
};
void PrintTo(const SameCase &c, std::ostream *out) {
  *out << c.name;
}

class SamePictureTest : public BackgroundLoadTest, public ::testing::WithParamInterface<SameCase> {
protected:
  // Writes the case's file; its path.
  std::wstring Write(const SameCase &c) {
    const std::string path = folder.File(c.file);
    const std::vector<uint8_t> gradient = Gradient(48, 40);
    switch (c.format) {
      case Format::kPng:
        EXPECT_TRUE(stbi_write_png(path.c_str(), 48, 40, 4, gradient.data(), 48 * 4));
        break;
      case Format::kJpeg:
        EXPECT_TRUE(stbi_write_jpg(path.c_str(), 48, 40, 4, Blocks(48, 40).data(), 95));
        break;
      case Format::kBmp:
        EXPECT_TRUE(stbi_write_bmp(path.c_str(), 48, 40, 4, gradient.data()));
        break;
      case Format::kOneFrameGif:
        EXPECT_TRUE(gifwriter::WriteFile(path, TimedGif(24, 1, 10)));
        break;
      case Format::kPlayingGif:
      case Format::kStillGif:
        EXPECT_TRUE(gifwriter::WriteFile(path, TimedGif(24, 5, 4, 3)));
        break;
      case Format::kDamagedPng: {
        std::vector<uint8_t> png(gradient.begin(), gradient.begin() + 16);
        png[0] = 0x89, png[1] = 'P', png[2] = 'N', png[3] = 'G';
        EXPECT_TRUE(gifwriter::WriteFile(path, png));
        break;
      }
      case Format::kDamagedGif:
        EXPECT_TRUE(gifwriter::WriteFile(path, std::vector<uint8_t>(64, 'x')));
        break;
      case Format::kMissing:
        break;
      case Format::kLosslessWebp:
      case Format::kLossyWebp:
        EXPECT_TRUE(webpfiles::WriteFile(
            path, webpfiles::EncodeStill(webpfiles::Pattern(48, 40, 1, webpfiles::Alpha::kSoft),
                                         c.format == Format::kLosslessWebp)));
        break;
      case Format::kPlayingWebp:
      case Format::kStillWebp:
        EXPECT_TRUE(webpfiles::WriteFile(path, TimedWebp(24, 5)));
        break;
      case Format::kDamagedWebp: {
        std::vector<uint8_t> webp = TimedWebp(24, 5);
        webp.resize(webp.size() / 2);
        EXPECT_TRUE(webpfiles::WriteFile(path, webp));
        break;
      }
      case Format::kPlayingApng:
      case Format::kStillApng:
        EXPECT_TRUE(apngwriter::WriteFile(path, TimedApng(24, 5, 3)));
        break;
      case Format::kDamagedApng:
        EXPECT_TRUE(apngwriter::WriteFile(path, TimedApng(24, 5, -1, true)));
        break;
      case Format::kCutApng:
        EXPECT_TRUE(apngwriter::WriteFile(path, CutApng(24)));
        break;
    }
    return folder.WideFile(c.file);
  }
};

// Each source loads the picture after an initial one: by the calling thread, and through
// the worker. Then a playing GIF moves on by the same frame times.
TEST_P(SamePictureTest, ShowsWhatTheCallingThreadShows) {
  const SameCase &c = GetParam();
  const std::wstring first = Png("first.png", 8, 8);
  const std::wstring path = Write(c);
  const bool still =
      c.format == Format::kStillGif || c.format == Format::kStillWebp || c.format == Format::kStillApng;
  const bool playing =
      c.format == Format::kPlayingGif || c.format == Format::kPlayingWebp || c.format == Format::kPlayingApng;

  data->SetInt(L"playGif", still ? 0 : 1);
  SourcePtr here = Create(first, false);
  hostlib::LogClear();
  LoadLater(*here, path);
  const std::vector<LogLine> hereLines = LoggedLines();
  if (c.format == Format::kCutApng) {
    EXPECT_EQ(here->GetSize().x, 24.0f) << "the error texture shows, not the default image";
  }

  data->SetInt(L"playGif", still ? 0 : 1);
  SourcePtr there = Create(first, true);
  hostlib::LogClear();
  LoadLater(*there, path);
  Settle(*there);
  EXPECT_EQ(LoggedLines(), hereLines);

  // A playing GIF's lines come by the end of the run, a frame early in the background.
  std::vector<LogLine> herePlay, therePlay;
  auto take = [](std::vector<LogLine> &into) {
    for (const LogLine &line : LoggedLines())
      into.push_back(line);
    hostlib::LogClear();
  };
  for (int step = 0; step < 8; ++step) {
    SCOPED_TRACE(step);
    const Picture expected = Shown(TextureOf(*here));
    const Picture actual = Shown(TextureOf(*there));
    EXPECT_EQ(there->GetSize().x, here->GetSize().x);
    EXPECT_EQ(there->GetSize().y, here->GetSize().y);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    if (c.tolerance == 0)
      EXPECT_TRUE(actual.pixels == expected.pixels);
    else
      EXPECT_LE(LargestDifference(actual, expected), c.tolerance);
    if (!playing)
      break;
    // One frame's time: the next frame is due on both.
    hostlib::LogClear();
    here->Tick(0.04f);
    take(herePlay);
    there->Tick(0.04f);
    Settle(*there);
    take(therePlay);
  }
  EXPECT_EQ(therePlay, herePlay);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SamePictureTest,
    ::testing::Values(SameCase{"Png", Format::kPng, "gradient.png", 0},
                      SameCase{"Jpeg", Format::kJpeg, "blocks.jpg", 6},
                      SameCase{"Bmp", Format::kBmp, "gradient.bmp", 0},
                      SameCase{"OneFrameGif", Format::kOneFrameGif, "one.gif", 0},
                      SameCase{"PlayingGifWithADamagedFrame", Format::kPlayingGif, "five.gif", 0},
                      SameCase{"GifNotPlaying", Format::kStillGif, "five.gif", 0},
                      SameCase{"DamagedPng", Format::kDamagedPng, "damaged.png", 0},
                      SameCase{"DamagedGif", Format::kDamagedGif, "damaged.gif", 0},
                      SameCase{"MissingPng", Format::kMissing, "missing.png", 0},
                      SameCase{"MissingGif", Format::kMissing, "missing.gif", 0},
                      SameCase{"LosslessWebp", Format::kLosslessWebp, "lossless.webp", 0},
                      SameCase{"LossyWebp", Format::kLossyWebp, "lossy.webp", 0},
                      SameCase{"PlayingWebp", Format::kPlayingWebp, "five.webp", 0},
                      SameCase{"WebpNotPlaying", Format::kStillWebp, "five.webp", 0},
                      SameCase{"DamagedWebp", Format::kDamagedWebp, "damaged.webp", 0},
                      SameCase{"MissingWebp", Format::kMissing, "missing.webp", 0},
                      SameCase{"PlayingApngWithADamagedFrame", Format::kPlayingApng, "five.png", 0},
                      SameCase{"ApngNotPlaying", Format::kStillApng, "five.png", 0},
                      SameCase{"DamagedApngShowsItsDefaultImage", Format::kDamagedApng,
                               "damaged-sequence.png", 0},
                      SameCase{"ApngCutBeforeItsEndShowsItsDefaultImage", Format::kCutApng, "cut.png", 0}),
    CaseName());

// ---- what shows meanwhile, and which load wins ----

TEST_F(BackgroundLoadTest, PreviousPictureStaysUntilTheNewOneIsReady) {
  SourcePtr source = Create(Png("first.png", 40, 30));
  const Texture *before = TextureOf(*source);
  worker.Hold();
  LoadLater(*source, Png("second.png", 20, 10));
  source->Tick(0.0f);
  EXPECT_EQ(TextureOf(*source), before);
  EXPECT_EQ(source->GetSize().x, 40.0f);
  EXPECT_EQ(source->GetSize().y, 30.0f);

  worker.Release();
  Settle(*source);
  EXPECT_EQ(source->GetSize().x, 20.0f);
  EXPECT_EQ(source->GetSize().y, 10.0f);
  source->Tick(0.0f);  // gives back the texture the swap replaced
  EXPECT_EQ(hostlib::LiveTextures(), 1);
}

// Ten commands in ten polls, pictures of ten sizes, the worker held until the last: only
// the last shows, and the item is rescaled as on the calling thread, once by each hinted
// command from the size of the picture before it (earlier hinted: 10x5 then 20x10 ... 90x45
// each at twice its size, then none).
struct NewestCase {
  const char *name;
  const char *earlierHints, *lastHints;
  int cx, cy, updates;
};
void PrintTo(const NewestCase &c, std::ostream *out) {
  *out << c.name;
}

class NewestCommandTest : public BackgroundLoadTest, public ::testing::WithParamInterface<NewestCase> {};

TEST_P(NewestCommandTest, OfTenCommandsTheLastShowsAndRescalesByItsRule) {
  const NewestCase &c = GetParam();
  sourceElement->SetInt(L"cx", 320);
  sourceElement->SetInt(L"cy", 240);
  sourceElement->SetInt(L"orix", 160);
  sourceElement->SetInt(L"oriy", 120);
  SourcePtr source = Create(Png("start.png", 160, 120));
  scene.AddItem(sourceElement, source.get());
  hostlib::LogClear();

  worker.Hold();
  for (int i = 1; i <= 10; ++i) {
    const std::wstring path = Png("p" + std::to_string(i) + ".png", 10 * i, 5 * i);
    Command(i, path, i == 10 ? c.lastHints : c.earlierHints);
    source->Tick(0.03f);
    EXPECT_EQ(source->GetSize().x, 160.0f);
  }
  worker.Release();
  Settle(*source);

  EXPECT_EQ(source->GetSize().x, 100.0f);
  EXPECT_EQ(source->GetSize().y, 50.0f);
  EXPECT_EQ(sourceElement->GetInt(L"cx"), c.cx);
  EXPECT_EQ(sourceElement->GetInt(L"cy"), c.cy);
  EXPECT_EQ(scene.UpdateCount(0), c.updates);
  EXPECT_EQ(hostlib::LogCount(), 10);  // each command's path, nothing of the dropped loads
  source->Tick(0.0f);                  // gives back the texture the swap replaced
  EXPECT_EQ(hostlib::LiveTextures(), 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, NewestCommandTest,
                         ::testing::Values(NewestCase{"LastHinted", "0|0", "1|0", 200, 100, 1},
                                           NewestCase{"OnlyEarlierHinted", "0|1", "0|0", 180, 90, 9}),
                         CaseName());

TEST_F(BackgroundLoadTest, FailingLoadAfterAGoodOneShowsTheErrorTextureWarnedOnce) {
  SourcePtr source = Create(Png("start.png", 16, 16));
  scene.AddItem(sourceElement, source.get());
  Command(1, Png("good.png", 64, 48), "1|1");
  source->Tick(0.03f);
  Settle(*source);
  EXPECT_EQ(source->GetSize().x, 64.0f);

  const std::wstring missing = folder.WideFile("missing.png");
  hostlib::LogClear();
  Command(2, missing, "1|1");
  source->Tick(0.03f);
  EXPECT_EQ(source->GetSize().x, 64.0f);
  Settle(*source);
  for (int i = 0; i < 3; ++i)
    source->Tick(0.03f);

  const LogLine warning{hostlib::kLogWarning,
                        L"ZorbanuBitmapImage::Init: could not create texture '" + missing + L"'"};
  const std::vector<LogLine> expected{{hostlib::kLogInfo, missing}, warning};
  EXPECT_EQ(LoggedLines(), expected);
  EXPECT_EQ(source->GetSize().x, 32.0f);
  EXPECT_EQ(hostlib::TexturePixels(TextureOf(*source))[0], 0xFF);
  EXPECT_EQ(sourceElement->GetInt(L"cx"), 32);
  EXPECT_EQ(sourceElement->GetInt(L"cy"), 32);
  EXPECT_EQ(scene.UpdateCount(0), 2);
}

// A command with hints names a file not there yet: its failure is known once the worker
// tried it, the follow starts then, and the reload of the file, once written, also runs in
// the background and rescales when it is ready.
TEST_F(BackgroundLoadTest, FollowedFileReloadsInTheBackgroundWithItsCommandsRescale) {
  SourcePtr source = Create(Png("start.png", 16, 16));
  scene.AddItem(sourceElement, source.get());
  const std::wstring late = folder.WideFile("late.png");
  Command(1, late, "1|1");
  source->Tick(0.03f);
  Settle(*source);
  EXPECT_EQ(source->GetSize().x, 32.0f);
  EXPECT_EQ(scene.UpdateCount(0), 1);

  Png("late.png", 48, 24);
  hostlib::LogClear();
  for (int look = 0; look < 4 && source->GetSize().x == 32.0f; ++look) {
    Settle(*source);
    source->Tick(0.26f);
  }
  Settle(*source);
  EXPECT_EQ(source->GetSize().x, 48.0f);
  EXPECT_EQ(sourceElement->GetInt(L"cx"), 48);
  EXPECT_EQ(sourceElement->GetInt(L"cy"), 24);
  EXPECT_EQ(scene.UpdateCount(0), 2);
  const std::vector<LogLine> expected{
      {hostlib::kLogInfo, L"VoteImageSource: '" + late + L"' changed, loading it again"}};
  EXPECT_EQ(LoggedLines(), expected);
}

// ---- the worker's life ----

TEST_F(BackgroundLoadTest, SourceDestroyedWithItsJobQueuedOrRunningLeavesNothing) {
  enum class Job { kQueued, kRunning, kRanNotShown };
  for (Job job : {Job::kQueued, Job::kRunning, Job::kRanNotShown}) {
    SCOPED_TRACE(job == Job::kQueued ? "queued" : job == Job::kRunning ? "running" : "ran, not yet shown");
    WriteNoisyPng(folder.File("later.png"), 64, 64, 3);
    const std::wstring path = folder.WideFile("later.png");
    SourcePtr source = Create(Png("first.png", 8, 8));
    HeldRead read;
    if (job == Job::kQueued)
      worker.Hold();
    if (job == Job::kRunning)
      read.Watch(folder.File("later.png"), "load", true);
    LoadLater(*source, path);
    if (job == Job::kRunning)
      read.WaitHeld();
    if (job == Job::kRanNotShown)
      worker.WaitIdle();
    source.reset();
    EXPECT_EQ(hostlib::LiveTextures(), 0);

    hostlib::LogClear();
    worker.Release();
    read.Release();
    worker.WaitIdle();
    EXPECT_EQ(hostlib::LogCount(), 0);
    EXPECT_EQ(hostlib::LiveTextures(), 0);
  }
}

// A GIF plays in the background; while its next frame is decoding, a command names a
// still picture, and the source goes while another GIF's frame decodes.
TEST_F(BackgroundLoadTest, NewPathOrDestructionWhileAFrameDecodesDropsTheFrame) {
  const std::wstring gif = Gif("play.gif", TimedGif(32, 4, 4));
  const std::wstring png = Png("still.png", 12, 6);
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "new path");
    SourcePtr source = Create(Png("first.png", 8, 8));
    scene.AddItem(sourceElement, source.get());
    LoadLater(*source, gif);
    worker.WaitIdle();
    worker.Hold();
    source->Tick(0.0f);  // frame 0 shows; frame 1 waits to decode ahead
    ASSERT_EQ(source->GetSize().x, 32.0f);
    if (destroy) {
      source.reset();
    } else {
      LoadLater(*source, png);
      source->Tick(0.04f);
    }
    worker.Release();
    worker.WaitIdle();
    if (!destroy) {
      source->Tick(0.0f);
      EXPECT_EQ(source->GetSize().x, 12.0f);
      source->Tick(0.04f);
      worker.WaitIdle();
      source->Tick(0.04f);
      EXPECT_EQ(source->GetSize().x, 12.0f);
      EXPECT_EQ(hostlib::LiveTextures(), 1);
    }
    source.reset();
    EXPECT_EQ(hostlib::LiveTextures(), 0);
  }
}

// The worker stops (as UnloadPlugin stops it) with a load queued: that source loads on the
// calling thread at its next Tick, a later load runs at once on the calling thread (the
// worker stays stopped), nothing is left behind, and the worker opened again loads again.
TEST_F(BackgroundLoadTest, WorkerStoppedWithLoadsPendingLeavesItsSourcesLoadingOnTheCallingThread) {
  const std::wstring later = Png("later.png", 30, 20);
  SourcePtr a = Create(Png("a.png", 8, 8));
  worker.Hold();
  LoadLater(*a, later);
  VoteImageSource::StopBackgroundLoads();
  worker.Release();
  EXPECT_EQ(a->GetSize().x, 8.0f);
  a->Tick(0.0f);
  EXPECT_EQ(a->GetSize().x, 30.0f);

  SourcePtr b = Create(Png("b.png", 8, 8));
  LoadLater(*b, later);
  EXPECT_EQ(b->GetSize().x, 30.0f);
  b->Tick(0.04f);
  a.reset();
  b.reset();
  EXPECT_EQ(hostlib::LiveTextures(), 0);

  VoteImageSource::OpenBackgroundLoads();
  SourcePtr c = Create(Png("c.png", 8, 8));
  worker.Hold();
  LoadLater(*c, later);
  EXPECT_EQ(c->GetSize().x, 8.0f);
  worker.Release();
  Settle(*c);
  EXPECT_EQ(c->GetSize().x, 30.0f);
}

TEST_F(BackgroundLoadTest, TwoHundredSourcesLoadAtOnce) {
  const std::wstring first = Png("first.png", 4, 4);
  const std::wstring gif = Gif("many.gif", TimedGif(16, 3, 4));
  std::vector<std::wstring> paths;
  for (int i = 0; i < 5; ++i)
    paths.push_back(Png("p" + std::to_string(i) + ".png", 8 + i, 8));
  paths.push_back(gif);

  std::vector<SourcePtr> sources;
  for (int i = 0; i < 200; ++i)
    sources.push_back(Create(first));
  for (int i = 0; i < 200; ++i)
    LoadLater(*sources[i], paths[i % paths.size()]);
  worker.WaitIdle();
  for (int round = 0; round < 3; ++round) {
    for (SourcePtr &source : sources)
      source->Tick(0.04f);
    worker.WaitIdle();
  }
  for (int i = 0; i < 200; ++i) {
    const float width = i % paths.size() == 5 ? 16.0f : float(8 + i % paths.size());
    EXPECT_EQ(sources[i]->GetSize().x, width) << i;
  }
  EXPECT_EQ(hostlib::LiveTextures(), 200);
  sources.clear();
  EXPECT_EQ(hostlib::LiveTextures(), 0);
}

// ---- a late frame ----

// Frames of 4 hundredths; frame 1's decode is held past its time. The shown frame stays,
// frame 1 shows as soon as it is ready, and frames 2 and 3 keep their own times.
TEST_F(BackgroundLoadTest, LateFrameShowsWhenReadyAndLaterFramesKeepTheirTimes) {
  SourcePtr source = PlayFourFrames(true);
  auto red = [&] { return hostlib::TexturePixels(TextureOf(*source))[0]; };
  auto green = [&] { return hostlib::TexturePixels(TextureOf(*source))[1]; };
  ASSERT_EQ(red(), 0xFF);  // frame 0

  source->Tick(0.05f);  // frame 1 due, 0.01 s into it, not ready
  EXPECT_EQ(red(), 0xFF);
  source->Tick(0.02f);  // still not ready, 0.03 s into frame 1
  EXPECT_EQ(red(), 0xFF);

  worker.Release();
  worker.WaitIdle();
  source->Tick(0.0f);  // ready: frame 1 shows at once
  EXPECT_EQ(green(), 0xFF);
  EXPECT_EQ(red(), 0x00);

  worker.WaitIdle();
  source->Tick(0.005f);  // 0.035 s into frame 1: frame 2 is not due yet
  EXPECT_EQ(green(), 0xFF);
  worker.WaitIdle();
  source->Tick(0.005f);  // frame 1's time is up at 0.04 s, as if it had not been late
  const uint8_t *pixels = hostlib::TexturePixels(TextureOf(*source));
  EXPECT_EQ(pixels[2], 0xFF);  // frame 2, blue
  EXPECT_EQ(pixels[0], 0x00);
  worker.WaitIdle();
  source->Tick(0.04f);  // frame 3, white
  pixels = hostlib::TexturePixels(TextureOf(*source));
  EXPECT_EQ(pixels[0] & pixels[1] & pixels[2], 0xFF);
}

// A GIF that construction loads on this thread plays with its frames decoded on the
// worker when loads run in the background, and here as they fall due when they do not.
struct ConstructedGifCase {
  const char *name;
  bool background;
  bool framesOnWorker;
};
// By name: printed as raw bytes, the padding would read as uninitialised memory.
void PrintTo(const ConstructedGifCase &c, std::ostream *out) {
  *out << c.name;
}

class ConstructedGifTest : public BackgroundLoadTest,
                           public ::testing::WithParamInterface<ConstructedGifCase> {};

TEST_P(ConstructedGifTest, PlaysFromItsFirstFrameWithFramesDecodedWhereLoadsRun) {
  SourcePtr source = Create(Gif("played.gif", TimedGif(16, 4, 4)), GetParam().background);
  hostlib::LogClear();
  const uint8_t frameColours[4][3] = {{0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}, {0xFF, 0xFF, 0xFF}};
  auto shows = [&](int frame) {
    const uint8_t *pixels = hostlib::TexturePixels(TextureOf(*source));
    return pixels && std::equal(pixels, pixels + 3, frameColours[frame]);
  };
  EXPECT_TRUE(shows(0));  // from the first frame
  // Decoded on this thread, the play shows with the worker held and leaves it nothing.
  const bool here = !GetParam().framesOnWorker;
  if (here) {
    worker.WaitIdle();
    worker.Hold();
  }
  source->Tick(0.0f);  // the first Advance: frame 1 begins to decode, if ahead
  for (int frame = 1; frame < 4; ++frame) {
    if (!here)
      worker.WaitIdle();
    source->Tick(frame == 1 ? 0.06f : 0.04f);  // midway through each frame's time
    EXPECT_TRUE(shows(frame)) << "frame " << frame;
  }
  if (here) {
    EXPECT_EQ(worker.Queued(), 0u) << "a frame went to the worker";
    worker.Release();
  }
  // On the worker, the frames ahead of frame 3 and no more are ready while it is held; on
  // this thread, every frame shows as it falls due.
  const unsigned ahead = AnimationPlayer::FramesAhead(16, 16);
  EXPECT_EQ(FramesReadyWhileHeld(*source, ahead + 1), GetParam().framesOnWorker ? ahead : ahead + 1);
  EXPECT_EQ(hostlib::LogCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Loads, ConstructedGifTest,
                         ::testing::Values(ConstructedGifCase{"InTheBackground", true, true},
                                           ConstructedGifCase{"OnTheCallingThread", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Frame 1's decode is held until frame 2 is due too, then frame 2's: frame 1 shows as soon
// as it is ready, then frame 2 as soon as it is; frame 3 keeps its own time. A player that
// dropped late frames would show nothing new while decoding is slower than the frames'
// delays.
TEST_F(BackgroundLoadTest, FrameReadyAfterALaterOneIsDueShowsThenDecodingCatchesUp) {
  struct NoUndecoded : UndecodedFrames {
    void FrameNotDecoded(unsigned) override { ADD_FAILURE() << "a frame did not decode"; }
  } undecoded;
  Gate frameTwo;
  Gate gate;
  auto gif = std::make_shared<GifAnimation>(Heap::kRuntime);
  ASSERT_EQ(OpenGifFile(*gif, Heap::kRuntime, Gif("late.gif", TimedGif(16, 4, 4)), RunsOn::kWorker),
            AnimationOutcome::kAnimated);
  ASSERT_TRUE(gif->DecodeFrame(0));
  auto held = std::make_shared<GatedFrames>(
      gif, std::vector<std::pair<unsigned, Gate *>>{{1, &gate}, {2, &frameTwo}});
  AnimationPlayer player(undecoded);
  player.Start(held, AnimationTimeline(*held), true, RunsOn::kWorker);
  uint32_t shown = 0xFF0000u;  // frame 0, as a source shows it from its load
  auto tick = [&](float seconds) {
    if (!player.Advance(seconds))
      return;
    const uint8_t *pixels = player.Frame();
    shown = uint32_t(pixels[0]) << 16 | uint32_t(pixels[1]) << 8 | pixels[2];
    player.Shown();
  };
  tick(0.0f);  // the frames ahead are posted
  gate.WaitArrived(1);
  tick(0.09f);  // frame 2 is due, 0.01 s into it
  EXPECT_EQ(shown, 0xFF0000u);

  gate.Open();
  frameTwo.WaitArrived(1);  // frame 1 is ready
  tick(0.0f);
  EXPECT_EQ(shown, 0x00FF00u);  // frame 1, late
  frameTwo.Open();
  worker.WaitIdle();
  tick(0.0f);
  EXPECT_EQ(shown, 0x0000FFu);  // frame 2, due since before
  worker.WaitIdle();
  tick(0.02f);  // 0.03 s into frame 2
  EXPECT_EQ(shown, 0x0000FFu);
  worker.WaitIdle();
  tick(0.01f);  // frame 3 at its own time
  EXPECT_EQ(shown, 0xFFFFFFu);
  player.Stop();
}

// A playing GIF decodes ahead as many frames as its budget holds once its first frame shows,
// and no more while it is not ticked; each frame shown lets one more decode.
struct BudgetCase {
  const char *name;
  uint16_t side;
  unsigned ahead;  // frames decoded ahead
};
void PrintTo(const BudgetCase &c, std::ostream *out) {
  *out << c.name;
}

class DecodeAheadTest : public BackgroundLoadTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(DecodeAheadTest, ANotTickedGifStopsAtItsBudgetAndEachFrameShownDecodesOneMore) {
  const BudgetCase &c = GetParam();
  ASSERT_EQ(AnimationPlayer::FramesAhead(c.side, c.side), c.ahead);
  const std::wstring gif = Gif("ahead.gif", TimedGif(c.side, 4, 4));
  {
    SourcePtr source = Create(Png("first.png", 8, 8));
    LoadLater(*source, gif);
    worker.WaitIdle();
    worker.Hold();
    source->Tick(0.0f);  // frame 0 shows, and the frames ahead are posted
    source->Tick(0.06f);
    EXPECT_EQ(Corner(*source), 0xFF0000u) << "no frame decoded ahead before frame 0 showed";
    worker.Release();
  }
  // The play goes as far as each step in turn, a source afresh each time; there the frames
  // decoded ahead of the one shown are counted, as the frames that show with the worker held.
  // Step 0: frame 0 shown; 1: a Tick that does not move on; 2 to 4: frames 1 to 3 shown.
  for (unsigned step = 0; step <= 4; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    SourcePtr source = Create(Png("first.png", 8, 8));
    hostlib::LogClear();
    LoadLater(*source, gif);
    worker.WaitIdle();
    source->Tick(0.0f);  // frame 0 shows, and the frames ahead are posted
    worker.WaitIdle();
    float intoNext = 0.06f;  // a first Tick that reaches midway through the next frame
    if (step >= 1) {
      source->Tick(0.0f);
      worker.WaitIdle();
    }
    for (unsigned frame = 1; frame + 1 <= step; ++frame) {
      source->Tick(frame == 1 ? 0.06f : 0.04f);  // midway through each frame's time
      EXPECT_EQ(hostlib::TexturePixels(TextureOf(*source))[frame == 3 ? 0 : frame], 0xFF) << frame;
      worker.WaitIdle();
      intoNext = 0.04f;
    }
    EXPECT_EQ(FramesReadyWhileHeld(*source, c.ahead + 1, intoNext), c.ahead);
    EXPECT_EQ(hostlib::LogCount(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DecodeAheadTest,
                         ::testing::Values(BudgetCase{"SmallFramesUpToSixtyFour", 16, 64},
                                           BudgetCase{"LargeFramesAsFitIn64MiB", 2048, 4}),
                         CaseName());

// A GIF loaded as its source is made decodes ahead from then on, before the first Tick: at
// a scene's start every GIF's frame 1 falls due at once.
TEST_F(BackgroundLoadTest, AGifLoadedAtCreationDecodesAheadBeforeItsFirstTick) {
  SourcePtr source = Create(Gif("ahead.gif", TimedGif(16, 4, 4)));
  const unsigned ahead = AnimationPlayer::FramesAhead(16, 16);
  EXPECT_EQ(FramesReadyWhileHeld(*source, ahead + 1, 0.06f), ahead);
}

// At a play's start no frame has shown to give its buffer back: the frames posted ahead
// copy into a buffer made beside the first one's decode, then into those of frames shown,
// rather than each into fresh memory (whose page faults cost a large frame a third more).
TEST_F(BackgroundLoadTest, FramesPostedAheadCopyIntoTheBuffersOfFramesShown) {
  struct NoUndecoded : UndecodedFrames {
    void FrameNotDecoded(unsigned) override { ADD_FAILURE() << "a frame did not decode"; }
  } undecoded;
  Gate frameTwo;
  auto gif = std::make_shared<GifAnimation>(Heap::kRuntime);
  ASSERT_EQ(OpenGifFile(*gif, Heap::kRuntime, Gif("ahead.gif", TimedGif(16, 4, 4)), RunsOn::kWorker),
            AnimationOutcome::kAnimated);
  ASSERT_TRUE(gif->DecodeFrame(0));
  auto held = std::make_shared<GatedFrames>(gif, std::vector<std::pair<unsigned, Gate *>>{{2, &frameTwo}});
  AnimationPlayer player(undecoded);
  player.Start(held, AnimationTimeline(*held), true, RunsOn::kWorker);
  worker.WaitIdle();                   // the buffer made for the first frame
  EXPECT_FALSE(player.Advance(0.0f));  // the frames ahead are posted; frame 2 waits
  frameTwo.WaitArrived(1);

  const bool oneShows = player.Advance(0.06f);  // midway through frame 1's time
  const uint8_t *first = oneShows ? player.Frame() : nullptr;
  const bool green = oneShows && first[1] == 0xFF;
  if (oneShows)
    player.Shown();
  frameTwo.Open();
  ASSERT_TRUE(oneShows);
  EXPECT_TRUE(green) << "frame 1";
  worker.WaitIdle();
  ASSERT_TRUE(player.Advance(0.04f));
  EXPECT_EQ(player.Frame()[2], 0xFF);  // frame 2, blue
  EXPECT_EQ(player.Frame(), first) << "frame 2 copied into frame 1's buffer";
  player.Shown();
}

// A scene that starts again plays from the first frame once it is decoded; a GIF that
// plays once rests on its last frame.
TEST_F(BackgroundLoadTest, SceneStartPlaysAgainAndAFinishedPlayRestsOnItsLastFrame) {
  gifwriter::Image once = gifwriter::SolidSquare(8, 3);
  for (gifwriter::Frame &frame : once.frames)
    frame.control = true, frame.delay = 4;
  SourcePtr source = Create(Png("first.png", 4, 4));
  LoadLater(*source, Gif("once.gif", gifwriter::Encode(once)));
  Settle(*source);
  auto corner = [&] {
    const uint8_t *pixels = hostlib::TexturePixels(TextureOf(*source));
    return uint32_t(pixels[0]) << 16 | uint32_t(pixels[1]) << 8 | pixels[2];
  };
  EXPECT_EQ(corner(), 0xFF0000u);
  source->Tick(0.05f);
  Settle(*source);
  EXPECT_EQ(corner(), 0x00FF00u);

  // The frame decoding ahead finishes first; then frame 0 is decoded again and shows.
  source->BeginScene();
  Settle(*source);
  Settle(*source);
  EXPECT_EQ(corner(), 0xFF0000u);

  for (int i = 0; i < 6; ++i) {
    source->Tick(0.05f);
    Settle(*source);
  }
  EXPECT_EQ(corner(), 0x0000FFu);
  EXPECT_EQ(hostlib::LiveTextures(), 1);
}

}  // namespace
