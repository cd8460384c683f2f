// GIF playback by frame time: which frame shows after which ticks, loops, disposal,
// damaged frames, catching up after a long frame, and the source's "playGif" setting.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "controller/Notify.h"
#include "hostlib/HostLib.h"
#include "image/ZorbanuBitmapImage.h"
#include "image/animation/AnimationPlayer.h"
#include "image/gif/GifAnimation.h"
#include "plugin/Callbacks.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/GifFiles.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempFolder.h"

namespace {

using gifwriter::Frame;
using gifwriter::Image;
// Deletes sources as the host does: through the virtual destructor and the class's delete.
using SourcePtr = std::unique_ptr<ImageSource>;

// Palette indices of the fixtures, and the pixels (0xRRGGBBAA) they decode to.
enum : uint8_t { kRed, kGreen, kBlue, kWhite };
constexpr uint32_t kRedPixel = 0xFF0000FF, kGreenPixel = 0x00FF00FF, kBluePixel = 0x0000FFFF;
constexpr uint32_t kClearPixel = 0x00000000;

// A 2 by 1 frame of one colour shown for delay hundredths.
Frame Solid(uint8_t index, uint16_t delay) {
  Frame frame = gifwriter::SolidFrame(0, 0, 2, 1, index);
  frame.control = true;
  frame.delay = delay;
  return frame;
}

Image Animation(const std::vector<Frame> &frames, int loops = 0) {
  Image image;
  image.width = 2;
  image.height = 1;
  image.palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  image.frames = frames;
  image.loops = loops;
  return image;
}

// The pixel at x of a texture's top row as 0xRRGGBBAA.
uint32_t PixelOf(const Texture *texture, unsigned x) {
  if (!texture)
    return 0xDEADBEEF;
  const uint8_t *p = hostlib::TexturePixels(texture) + x * 4;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A letter for each fixture colour, so that a run of ticks reads as a word.
char Letter(uint32_t pixel) {
  switch (pixel) {
    case kRedPixel:
      return 'R';
    case kGreenPixel:
      return 'G';
    case kBluePixel:
      return 'B';
    case kClearPixel:
      return '.';
  }
  return '?';
}

std::vector<std::wstring> LogLines() {
  std::vector<std::wstring> lines;
  for (int i = 0; i < hostlib::LogCount(); ++i)
    lines.push_back(hostlib::LogText(i));
  return lines;
}

std::wstring DecodeLine(int frame, const std::wstring &path) {
  return L"ZorbanuBitmapImage: Warning, couldn't decode frame " + std::to_wstring(frame) + L" of " + path;
}

class GifPlayTest : public ::testing::Test {
protected:
  void SetUp() override {
    hostlib::LogToStderr(false);
    hostlib::LogClear();
    options.playAnimation = true;
  }
  void TearDown() override { hostlib::LogToStderr(true); }

  // Writes image to a file of this test; returns its path.
  std::wstring Write(const Image &image, const std::string &name = "play.gif") {
    bytes = gifwriter::Encode(image);
    const std::string path = fixtures.File(name);
    EXPECT_TRUE(gifwriter::WriteFile(path, bytes));
    return std::wstring(path.begin(), path.end());
  }

  void Load(const Image &image) {
    path = Write(image);
    startBytes = MainAllocator->LiveBytes();
    startTextures = hostlib::LiveTextures();
    loader.Load(String(path.c_str()), options);
  }

  // What the first pixel shows after each of ticks Ticks of seconds, as letters.
  std::string Play(int ticks, float seconds) {
    std::string shown;
    for (int i = 0; i < ticks; ++i) {
      loader.Advance(seconds);
      shown += Letter(PixelOf(loader.GetTexture(), 0));
    }
    return shown;
  }

  TempFolder fixtures{"gifplay"};
  ZorbanuBitmapImage loader;
  LoadOptions options;
  std::vector<uint8_t> bytes;
  std::wstring path;
  size_t startBytes = 0;
  int startTextures = 0;
};

// Delays of 10, 20 and 30 hundredths: at 0.05 s a tick, 2, 4 and 6 ticks each, then again.
TEST_F(GifPlayTest, EachFrameShowsForItsDelayAndTheAnimationLoops) {
  Load(Animation({Solid(kRed, 10), Solid(kGreen, 20), Solid(kBlue, 30)}));
  ASSERT_EQ(Letter(PixelOf(loader.GetTexture(), 0)), 'R');
  EXPECT_EQ(loader.GetSize().x, 2.0f);

  std::string shown;
  for (int tick = 0; tick < 24; ++tick) {
    shown += Play(1, 0.05f);
    // Playing holds the file, one frame image and one texture, whichever frame shows.
    ASSERT_EQ(MainAllocator->LiveBytes(), startBytes + bytes.size() + 2 * 1 * 4) << tick;
    ASSERT_EQ(hostlib::LiveTextures(), startTextures + 1) << tick;
  }
  EXPECT_EQ(shown, "RGGGGBBBBBBRRGGGGBBBBBBR");
  EXPECT_EQ(LogLines(), std::vector<std::wstring>{});

  loader.Release();
  EXPECT_EQ(MainAllocator->LiveBytes(), startBytes);
  EXPECT_EQ(hostlib::LiveTextures(), startTextures);
}

TEST_F(GifPlayTest, TicksOfNoTimeOrLessChangeNothing) {
  Load(Animation({Solid(kRed, 10), Solid(kGreen, 10)}));
  const Texture *first = loader.GetTexture();
  EXPECT_EQ(Play(3, 0.0f) + Play(1, -5.0f) + Play(1, 0.05f), "RRRRR");
  EXPECT_EQ(loader.GetTexture(), first);
  EXPECT_EQ(Play(1, 0.05f), "G");
}

struct DelayCase {
  const char *name;
  bool control;     // the first frame has a graphic control extension
  uint16_t delay;   // of the first frame, in hundredths
  int ticksOf10Ms;  // ticks of 0.01 s until the second frame shows
};

void PrintTo(const DelayCase &c, std::ostream *out) {
  *out << c.name;
}

class GifDelayTest : public GifPlayTest, public ::testing::WithParamInterface<DelayCase> {};

// Like web browsers, a delay of 0 or 1 hundredth shows for 10, and a frame without a graphic
// control extension has a delay of 0 (libnsgif alone would give it 100).
TEST_P(GifDelayTest, TheFirstFrameShowsForItsDelay) {
  Frame first = Solid(kRed, GetParam().delay);
  first.control = GetParam().control;
  Load(Animation({first, Solid(kGreen, 100)}));
  const int ticks = GetParam().ticksOf10Ms;
  EXPECT_EQ(Play(ticks, 0.01f), std::string(ticks - 1, 'R') + "G");
}

INSTANTIATE_TEST_SUITE_P(Delays, GifDelayTest,
                         ::testing::Values(DelayCase{"Zero", true, 0, 10}, DelayCase{"One", true, 1, 10},
                                           DelayCase{"Two", true, 2, 2}, DelayCase{"Three", true, 3, 3},
                                           DelayCase{"Fifty", true, 50, 50},
                                           DelayCase{"Hundred", true, 100, 100},
                                           DelayCase{"NoControlExtension", false, 0, 10}),
                         [](const ::testing::TestParamInfo<DelayCase> &info) { return info.param.name; });

// The longest delay the file can hold plays by the frame time, with no overflow.
TEST_F(GifPlayTest, TheLongestDelayIsPlayedInFull) {
  Load(Animation({Solid(kRed, 65535), Solid(kGreen, 10)}));
  EXPECT_EQ(Play(1, 655.34f), "R");
  EXPECT_EQ(Play(1, 0.02f), "G");
  EXPECT_EQ(Play(1, 0.1f), "R");
}

struct LoopCase {
  const char *name;
  int loops;  // the looping extension's count; -1 for none
  // Two frames of 10 hundredths, ticked 0.1 s at a time.
  const char *shown;
};

class GifLoopTest : public GifPlayTest, public ::testing::WithParamInterface<LoopCase> {};

// The count repeats the animation after its first play, as web browsers read it; without
// the extension it plays once. A finished animation rests on its last frame.
TEST_P(GifLoopTest, PlaysAsOftenAsTheFileSaysThenRestsOnTheLastFrame) {
  Load(Animation({Solid(kRed, 10), Solid(kGreen, 10)}, GetParam().loops));
  EXPECT_EQ(Play(10, 0.1f), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Loops, GifLoopTest,
                         ::testing::Values(LoopCase{"NoExtensionPlaysOnce", -1, "GGGGGGGGGG"},
                                           LoopCase{"OneRepeatPlaysTwice", 1, "GRGGGGGGGG"},
                                           LoopCase{"TwoRepeatsPlayThreeTimes", 2, "GRGRGGGGGG"},
                                           LoopCase{"ZeroLoopsForever", 0, "GRGRGRGRGR"}),
                         [](const ::testing::TestParamInfo<LoopCase> &info) { return info.param.name; });

// 65536 plays of 0.2 s: one Tick to near the end of the last, then it rests.
TEST_F(GifPlayTest, TheLargestLoopCountPlaysToItsEndWithoutOverflow) {
  Load(Animation({Solid(kRed, 10), Solid(kGreen, 10)}, 65535));
  EXPECT_EQ(Play(1, 65536 * 0.2f - 0.15f), "R");
  EXPECT_EQ(Play(1, 0.1f), "G");
  EXPECT_EQ(Play(3, 0.1f), "GGG");
}

struct DisposalCase {
  const char *name;
  Frame second;     // drawn over the first frame, a 2 by 1 red picture
  uint32_t result;  // the first pixel once the third frame, blue at the second pixel, is drawn
};

Frame GreenFirstPixel(uint8_t disposal, int transparentIndex) {
  Frame frame = gifwriter::SolidFrame(0, 0, 1, 1, kGreen);
  frame.control = true;
  frame.delay = 10;
  frame.disposal = disposal;
  frame.transparentIndex = transparentIndex;
  return frame;
}

class GifDisposalTest : public GifPlayTest, public ::testing::WithParamInterface<DisposalCase> {};

// Each frame is composed on the one before it, as its predecessor's disposal says.
TEST_P(GifDisposalTest, FramesComposeAsTheDisposalSays) {
  Frame first = Solid(kRed, 10);
  first.disposal = 1;  // left in place
  Frame third = gifwriter::SolidFrame(1, 0, 1, 1, kBlue);
  third.control = true;
  third.delay = 10;
  Load(Animation({first, GetParam().second, third}));

  loader.Advance(0.1f);
  EXPECT_EQ(PixelOf(loader.GetTexture(), 0), kGreenPixel);
  EXPECT_EQ(PixelOf(loader.GetTexture(), 1), kRedPixel);
  loader.Advance(0.1f);
  EXPECT_EQ(PixelOf(loader.GetTexture(), 0), GetParam().result);
  EXPECT_EQ(PixelOf(loader.GetTexture(), 1), kBluePixel);
}

INSTANTIATE_TEST_SUITE_P(
    Disposal, GifDisposalTest,
    ::testing::Values(
        // Left in place: the green stays, as in a browser.
        DisposalCase{"LeftInPlace", GreenFirstPixel(1, -1), kGreenPixel},
        // Restore to background with a transparent colour: cleared to transparent, as in a browser.
        DisposalCase{"ClearedWithTransparency", GreenFirstPixel(2, kWhite), kClearPixel},
        // Restore to background without one: libnsgif 0.2.1 fills the area with every byte set to
        // the red byte of the background colour (here red: 0xFF, opaque white) where a browser
        // clears it to transparent. The decoder's result is kept.
        DisposalCase{"ClearedWithoutTransparency", GreenFirstPixel(2, -1), 0xFFFFFFFF},
        // Restore to previous: the red from before the second frame comes back, as in a browser.
        DisposalCase{"RestoredToPrevious", GreenFirstPixel(3, -1), kRedPixel}),
    [](const ::testing::TestParamInfo<DisposalCase> &info) { return info.param.name; });

struct DamageCase {
  const char *name;
  std::vector<bool> damaged;      // of three frames of red, green and blue, 10 hundredths each
  std::vector<int> loggedAtLoad;  // frames whose line the load logs
  std::vector<int> loggedInPlay;  // frames whose line the first play adds
  const char *shown;              // two plays ticked 0.1 s at a time
};

class GifDamageTest : public GifPlayTest, public ::testing::WithParamInterface<DamageCase> {};

// A frame that fails is logged once per load, when playback first reaches it, and playback
// goes on; one that never decoded leaves the picture as the frames before it made it.
TEST_P(GifDamageTest, ABadFrameIsLoggedOnceWhenFirstReachedAndPlaybackGoesOn) {
  const DamageCase &c = GetParam();
  std::vector<Frame> frames = {Solid(kRed, 10), Solid(kGreen, 10), Solid(kBlue, 10)};
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i].damaged = c.damaged[i];
  Load(Animation(frames));
  std::vector<std::wstring> expected;
  for (int frame : c.loggedAtLoad)
    expected.push_back(DecodeLine(frame, path));
  EXPECT_EQ(LogLines(), expected);

  EXPECT_EQ(Play(6, 0.1f), c.shown);
  for (int frame : c.loggedInPlay)
    expected.push_back(DecodeLine(frame, path));
  EXPECT_EQ(LogLines(), expected);

  // A new load logs them again.
  hostlib::LogClear();
  loader.Load(String(path.c_str()), options);
  Play(3, 0.1f);
  EXPECT_EQ(LogLines().size(), c.loggedAtLoad.size() + c.loggedInPlay.size());
}

INSTANTIATE_TEST_SUITE_P(Damage, GifDamageTest,
                         ::testing::Values(DamageCase{"SecondFrame", {false, true, false}, {}, {1}, "RBRRBR"},
                                           DamageCase{
                                               "EveryFrame", {true, true, true}, {0}, {1, 2}, "......"}),
                         [](const ::testing::TestParamInfo<DamageCase> &info) { return info.param.name; });

// A GIF decoder that counts the frames it decodes: what playing costs.
class CountedGif : public GifAnimation {
public:
  CountedGif() : GifAnimation(Heap::kHost) {}
  bool DecodeFrame(unsigned frame) override {
    ++decoded;
    return GifAnimation::DecodeFrame(frame);
  }
  unsigned decoded = 0;
};

// Playing a decoder and player directly, to count what a Tick decodes.
class GifCatchUpTest : public GifPlayTest {
protected:
  // Seven frames of 10 hundredths: 0.7 s a play.
  void Start(int loops) {
    std::vector<Frame> frames;
    for (int i = 0; i < 7; ++i)
      frames.push_back(Solid(uint8_t(i % 3), 10));
    path = Write(Animation(frames, loops));
    ASSERT_EQ(OpenGifFile(*gif, Heap::kHost, path), AnimationOutcome::kAnimated);
    AnimationTimeline timeline(*gif);
    const bool firstDecoded = gif->DecodeFrame(0);
    player.Start(gif, std::move(timeline), firstDecoded, RunsOn::kCallingThread);
  }

  // Frames decoded by one Advance of seconds.
  unsigned DecodesOf(float seconds) {
    const unsigned before = gif->decoded;
    if (player.Advance(seconds))
      player.Shown();
    return gif->decoded - before;
  }

  // Frames that fail are none of these tests' concern.
  struct IgnoredFrames : UndecodedFrames {
    void FrameNotDecoded(unsigned) override {}
  };

  std::shared_ptr<CountedGif> gif = std::make_shared<CountedGif>();
  IgnoredFrames ignored;
  AnimationPlayer player{ignored};
};

TEST_F(GifCatchUpTest, ALongTickDecodesAtMostOnePlay) {
  Start(0);
  EXPECT_EQ(DecodesOf(0.25f), 2u);  // frames 1 and 2, composed in order
  // 10 s later is 14 plays and 2 frames on: frames 3 and 4 only.
  EXPECT_EQ(DecodesOf(10.0f), 2u);
  // 9.8 s later is 14 plays on, frame 4 again: nothing to decode.
  EXPECT_EQ(DecodesOf(9.8f), 0u);
  // 10.4 s later is frame 3 of a later play: from frame 0, four frames.
  EXPECT_EQ(DecodesOf(10.4f), 4u);
  // A day at once: still no more than a play.
  EXPECT_LE(DecodesOf(86400.0f), 7u);
}

TEST_F(GifCatchUpTest, ALongTickPastTheLastPlayRestsOnTheLastFrame) {
  Start(2);
  EXPECT_EQ(DecodesOf(0.15f), 1u);
  EXPECT_EQ(DecodesOf(10.0f), 5u);  // frames 2 to 6, then it rests
  EXPECT_EQ(DecodesOf(10.0f), 0u);
}

// Sources made through the host callback, on a scene of their own.
class GifSourceTest : public GifPlayTest {
protected:
  GifSourceTest() {
    sourceElement = sceneElement.CreateElement(L"Picture");
    data = sourceElement->CreateElement(L"data");
    // Frames decoded on the calling thread, as these tests count them.
    data->SetInt(L"loadInBackground", 0);
    sceneElement.SetString(L"sceneGuid", L"{5CE4E000-0000-0000-0000-000000000001}");
    data->SetString(L"guid", L"{5CE4E000-0000-0000-0000-000000000002}");
    hostlib::SetCurrentScene(&scene);
    ReleaseNotifyState();
  }
  ~GifSourceTest() override {
    ReleaseNotifyState();
    hostlib::SetCurrentScene(nullptr);
  }

  // What the source draws after each tick of seconds, as letters.
  std::string Show(ImageSource &source, int ticks, float seconds) {
    std::string shown;
    for (int i = 0; i < ticks; ++i) {
      source.Tick(seconds);
      hostlib::ClearDraws();
      source.Render(Vect2(0, 0), Vect2(2, 1));
      hostlib::DrawRecord draw{};
      shown += hostlib::GetDraw(0, &draw) ? Letter(PixelOf(draw.texture, 0)) : '-';
    }
    return shown;
  }

  FakePlatform fake;
  XElement sceneElement{L"scene"};
  hostlib::StandInScene scene{&sceneElement};
  XElement *sourceElement;
  XElement *data;
};

struct SettingCase {
  const char *name;
  bool set;
  int playGif;
  bool plays;
};

class GifSettingTest : public GifSourceTest, public ::testing::WithParamInterface<SettingCase> {};

// "playGif" 0 is the first frame only, with every frame decoded at the load (the damaged
// third frame is logged at once); anything else, or no setting, plays.
TEST_P(GifSettingTest, PlayGifZeroShowsTheFirstFrameOnly) {
  const SettingCase &c = GetParam();
  Frame damaged = Solid(kBlue, 10);
  damaged.damaged = true;
  path = Write(Animation({Solid(kRed, 10), Solid(kGreen, 10), damaged}));
  data->SetString(L"path", path.c_str());
  if (c.set)
    data->SetInt(L"playGif", c.playGif);
  SourcePtr source(CreateSource(data));
  ASSERT_NE(source, nullptr);
  const bool loggedAtLoad = LogLines().size() > 1 && LogLines()[0] == DecodeLine(2, path);
  EXPECT_EQ(loggedAtLoad, !c.plays);
  EXPECT_EQ(Show(*source, 4, 0.05f), c.plays ? "RGGG" : "RRRR");
}

INSTANTIATE_TEST_SUITE_P(Settings, GifSettingTest,
                         ::testing::Values(SettingCase{"Absent", false, 0, true},
                                           SettingCase{"One", true, 1, true},
                                           SettingCase{"Zero", true, 0, false},
                                           SettingCase{"Seven", true, 7, true}),
                         [](const ::testing::TestParamInfo<SettingCase> &info) { return info.param.name; });

// A scene that starts again, or a new load (as a command makes), plays from frame 0; the
// held memory stays the same, and a destroyed source gives back everything.
TEST_F(GifSourceTest, SceneStartAndReloadPlayFromTheFirstFrameAndDestroyGivesAllBack) {
  path = Write(Animation({Solid(kRed, 10), Solid(kGreen, 10), Solid(kBlue, 10)}));
  data->SetString(L"path", path.c_str());
  const size_t blocks = MainAllocator->LiveBlocks();
  const size_t liveBytes = MainAllocator->LiveBytes();
  const int textures = hostlib::LiveTextures();
  const int shaders = hostlib::LiveShaders();
  {
    SourcePtr source(CreateSource(data));
    ASSERT_NE(source, nullptr);
    const size_t playing = MainAllocator->LiveBytes();
    EXPECT_EQ(Show(*source, 3, 0.1f), "GBR");
    EXPECT_EQ(Show(*source, 1, 0.1f), "G");
    source->BeginScene();
    EXPECT_EQ(Show(*source, 3, 0.05f), "RGG");
    source->UpdateSettings();
    EXPECT_EQ(Show(*source, 3, 0.05f), "RGG");
    EXPECT_EQ(MainAllocator->LiveBytes(), playing);
    EXPECT_EQ(hostlib::LiveTextures(), textures + 1);
  }
  EXPECT_EQ(MainAllocator->LiveBlocks(), blocks);
  EXPECT_EQ(MainAllocator->LiveBytes(), liveBytes);
  EXPECT_EQ(hostlib::LiveTextures(), textures);
  EXPECT_EQ(hostlib::LiveShaders(), shaders);
}

}  // namespace
