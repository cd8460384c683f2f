// The image source and its loader: settings, loading, drawing, the command poll and the
// resources given back at destruction.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <cstring>

#include "image/PictureKind.h"
#include "image/ZorbanuBitmapImage.h"
#include "plugin/Callbacks.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/support/TempFolder.h"

namespace {

// Comes last in the log of a creation, after any warning, and is logged even when no picture could
// be loaded and the error texture is shown.
const LogLine kUsingBitmap{hostlib::kLogInfo, L"Using bitmap image"};
const LogLine kEmptyPath{hostlib::kLogWarning, L"ZorbanuBitmapImage::Init: Empty path"};

class SourceTest : public SceneFixture {
protected:
  // Writes a picture file into the test's own folder; its path as the source reads it.
  std::wstring Picture(const std::string &name, int width, int height, uint32_t color) {
    // Writing the same name again replaces the file in place. The reload test relies on this to
    // change a picture under an unchanged path.
    WritePng(folder.File(name), width, height, color);
    return folder.WideFile(name);
  }
  SourcePtr Create() {
    SourcePtr source(CreateSource(data));
    // A fatal ASSERT needs a function returning void, so a null source is recorded as a failure
    // here and still handed to the caller.
    EXPECT_NE(source, nullptr);
    return source;
  }
  // The one draw of a Render at (10, 20) with size (64, 48).
  hostlib::DrawRecord RenderOnce(ImageSource &source) {
    // Draws recorded earlier would otherwise count towards the single draw expected below, and
    // index 0 would be an old one.
    hostlib::ClearDraws();
    source.Render(Vect2(10, 20), Vect2(64, 48));
    // Zeroed because the failed count below does not stop the function, so the caller still
    // compares defined values if nothing was drawn.
    hostlib::DrawRecord draw = {};
    EXPECT_EQ(hostlib::DrawCount(), 1);
    hostlib::GetDraw(0, &draw);
    return draw;
  }

  TempFolder folder{"plugin-source"};
};

void ExpectSize(const ImageSource &source, float width, float height) {
  Vect2 size = source.GetSize();
  EXPECT_EQ(size.x, width);
  EXPECT_EQ(size.y, height);
}

TEST_F(SourceTest, NewSourceWithEmptyPathShowsTheRedErrorTexture) {
  SourcePtr source = Create();
  EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{kEmptyPath, kUsingBitmap}));
  ExpectSize(*source, 32, 32);
  // A braced identifier has 32 hex digits, 4 hyphens and 2 braces, 38 characters. Creating the
  // source writes it to the scene element, which had none.
  EXPECT_EQ(sceneElement.GetString(L"sceneGuid").Length(), 38u);

  hostlib::DrawRecord draw = RenderOnce(*source);
  EXPECT_EQ(draw.color, 0xFFFFFFFFu);
  EXPECT_EQ(draw.x1, 10.0f);
  EXPECT_EQ(draw.y1, 20.0f);
  // The record holds corners, not a size: 10 + 64 = 74 and 20 + 48 = 68. The 32 by 32 texture is
  // stretched to the size given to Render.
  EXPECT_EQ(draw.x2, 74.0f);
  EXPECT_EQ(draw.y2, 68.0f);
  ASSERT_NE(draw.texture, nullptr);
  EXPECT_EQ(draw.texture->Width(), 32u);
  EXPECT_EQ(draw.texture->Height(), 32u);
  // A texture built from pixels reports 0, where the one loaded from a picture file in the reload
  // test reports 1.
  EXPECT_EQ(hostlib::TextureOrigin(draw.texture), 0);
  const uint8_t *pixels = hostlib::TexturePixels(draw.texture);
  // Texture bytes run red, green, blue, alpha, unlike the 0xAARRGGBB numbers given to WritePng.
  const uint8_t red[4] = {0xFF, 0x00, 0x00, 0xFF};
  for (int i = 0; i < 32 * 32; ++i)
    ASSERT_EQ(std::memcmp(pixels + i * 4, red, 4), 0) << "pixel " << i;
}

TEST_F(SourceTest, MissingPictureWarnsWithThePathQuoted) {
  // This only forms the path. No file is written, so the load must fail and leave the 32 by 32
  // error texture.
  const std::wstring missing = folder.WideFile("missing.png");
  data->SetString(L"path", missing.c_str());
  SourcePtr source = Create();
  EXPECT_EQ(LoggedLines(),
            (std::vector<LogLine>{{hostlib::kLogWarning,
                                   L"ZorbanuBitmapImage::Init: could not create texture '" + missing + L"'"},
                                  kUsingBitmap}));
  ExpectSize(*source, 32, 32);
}

TEST_F(SourceTest, PictureFileGivesItsSizeAndIsReloadedOnEverySettingsLoad) {
  data->SetString(L"path", Picture("reload.png", 3, 2, 0xFF0000FFu).c_str());
  SourcePtr source = Create();
  EXPECT_EQ(LoggedLines(), (std::vector<LogLine>{kUsingBitmap}));
  ExpectSize(*source, 3, 2);
  // Taken while one picture is loaded. An equal count after the second load shows that the
  // replaced texture was freed, since keeping it would add one.
  int texturesAfterFirstLoad = hostlib::LiveTextures();
  hostlib::DrawRecord first = RenderOnce(*source);
  EXPECT_EQ(hostlib::TextureOrigin(first.texture), 1);
  const uint8_t blue[4] = {0x00, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(hostlib::TexturePixels(first.texture), blue, 4), 0);

  // Same path, new contents: the second load reads the file again and frees the first texture.
  Picture("reload.png", 3, 2, 0xFFFF0000u);
  source->UpdateSettings();
  EXPECT_EQ(hostlib::LiveTextures(), texturesAfterFirstLoad);
  hostlib::DrawRecord second = RenderOnce(*source);
  const uint8_t red[4] = {0xFF, 0x00, 0x00, 0xFF};
  EXPECT_EQ(std::memcmp(hostlib::TexturePixels(second.texture), red, 4), 0);
}

struct ExtensionCase {
  const char *name;
  const wchar_t *path;
  PictureKind kind;
};
// GoogleTest finds this by argument lookup when it prints a parameter. Without it, the raw bytes
// of the struct, pointers included, would appear in the output.
void PrintTo(const ExtensionCase &c, std::ostream *out) {
  *out << c.name;
}

class PictureKindTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(PictureKindTest, TheExtensionInAnyCaseChoosesTheDecoder) {
  EXPECT_EQ(PictureKindOf(GetParam().path), GetParam().kind);
}

// These files are not written, so the path text has to decide. "a.gifx" shows that the whole
// extension is compared and not its first letters, "gif" that a dot is needed, and APNG shares the
// kind of PNG.
INSTANTIATE_TEST_SUITE_P(Paths, PictureKindTest,
                         ::testing::Values(ExtensionCase{"Lower", L"a.gif", PictureKind::kGif},
                                           ExtensionCase{"Upper", L"pictures\\A.GIF", PictureKind::kGif},
                                           ExtensionCase{"Mixed", L"a.Gif", PictureKind::kGif},
                                           ExtensionCase{"Gifx", L"a.gifx", PictureKind::kStill},
                                           ExtensionCase{"NoDot", L"gif", PictureKind::kStill},
                                           ExtensionCase{"Webp", L"a.WebP", PictureKind::kWebp},
                                           ExtensionCase{"Png", L"a.png", PictureKind::kPng},
                                           ExtensionCase{"Apng", L"a.APNG", PictureKind::kPng},
                                           ExtensionCase{"Jpeg", L"a.jpg", PictureKind::kStill}),
                         CaseName());

// Colour 0x00123456 with the opacity and colour key given; -1000 leaves "opacity" unset.
struct DrawCase {
  const char *name;
  int useColorKey;
  int opacity;
  uint32_t drawColor;
};
void PrintTo(const DrawCase &c, std::ostream *out) {
  *out << c.name;
}

// SourceTest already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base and make the class ambiguous. The other
// parameterised source tests follow the same pattern.
class DrawColorTest : public SourceTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawColorTest, OpacityCountsOnlyOnTheColourKeyedPath) {
  // The alpha byte is 0 on purpose: the plain cases expect 0xFF there, so the alpha of the stored
  // colour must not reach the draw.
  data->SetInt(L"color", 0x00123456);
  data->SetInt(L"useColorKey", GetParam().useColorKey);
  if (GetParam().opacity != -1000)
    data->SetInt(L"opacity", GetParam().opacity);
  SourcePtr source = Create();
  // Render may load its own shader for the draw but has to put this one back, or whatever is drawn
  // next would go through the colour key.
  Shader *before = GS->GetCurrentPixelShader();

  hostlib::DrawRecord draw = RenderOnce(*source);
  EXPECT_EQ(draw.color, GetParam().drawColor) << std::hex << draw.color;
  if (GetParam().useColorKey)
    EXPECT_NE(draw.shader, nullptr);
  else
    EXPECT_EQ(draw.shader, before);
  EXPECT_EQ(GS->GetCurrentPixelShader(), before);
}

// Opacity is a percentage turned into alpha and rounded down: 50 gives 255 * 50 / 100 = 127.5, so
// 0x7F. Values above 100 count as 100. A negative one also ends fully opaque, as a number read as
// unsigned and then capped would, so -5 and 150 draw alike. Only 0 makes the keyed sprite fully
// transparent.
INSTANTIATE_TEST_SUITE_P(Settings, DrawColorTest,
                         ::testing::Values(DrawCase{"KeyedOpacity150", 1, 150, 0xFF123456u},
                                           DrawCase{"KeyedOpacityMinus5", 1, -5, 0xFF123456u},
                                           DrawCase{"KeyedOpacity0", 1, 0, 0x00123456u},
                                           DrawCase{"KeyedOpacity50", 1, 50, 0x7F123456u},
                                           DrawCase{"KeyedOpacityUnset", 1, -1000, 0xFF123456u},
                                           DrawCase{"PlainOpacity0", 0, 0, 0xFF123456u},
                                           DrawCase{"PlainOpacity50", 0, 50, 0xFF123456u},
                                           DrawCase{"PlainOpacity150", 0, 150, 0xFF123456u}),
                         CaseName());

struct KeyCase {
  const char *name;
  // False leaves all three key settings out of the data element, so the case checks the defaults
  // and its three setting values are not used.
  bool set;
  int similarity, blend, keyColor;
  float similarityParam, blendParam;
  uint32_t keyColorParam;
};
void PrintTo(const KeyCase &c, std::ostream *out) {
  *out << c.name;
}

class ColorKeyTest : public SourceTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ColorKeyTest, KeySettingsReachTheShaderAsUnsignedPercentages) {
  data->SetInt(L"useColorKey", 1);
  if (GetParam().set) {
    data->SetInt(L"keySimilarity", GetParam().similarity);
    data->SetInt(L"keyBlend", GetParam().blend);
    data->SetInt(L"keyColor", GetParam().keyColor);
  }
  SourcePtr source = Create();
  hostlib::DrawRecord draw = RenderOnce(*source);
  ASSERT_NE(draw.shader, nullptr);
  EXPECT_EQ(draw.paramColor[2], GetParam().keyColorParam);
  // The tolerance is relative because the negative case expects about 42949673, where neighbouring
  // floats are 4 apart and a small fixed tolerance would fail. An expected 0 gets a tolerance of 0
  // and must match exactly.
  EXPECT_NEAR(draw.paramFloat[3], GetParam().similarityParam, GetParam().similarityParam * 1e-6);
  EXPECT_NEAR(draw.paramFloat[4], GetParam().blendParam, GetParam().blendParam * 1e-6);
}

// Percentages are multiplied by 0.01, so 25 becomes 0.25. A setting of -1 is read as 4294967295
// before that and is not clamped. The key colour passes through unchanged, keeping an alpha byte
// of 0, unlike the sprite colour.
INSTANTIATE_TEST_SUITE_P(Settings, ColorKeyTest,
                         ::testing::Values(KeyCase{"Defaults", false, 0, 0, 0, 0.1f, 0.0f, 0xFFFFFFFFu},
                                           KeyCase{"Percentages", true, 10, 25, 0x0000FF00, 0.1f, 0.25f,
                                                   0x0000FF00u},
                                           KeyCase{"NegativeAsUnsigned", true, -1, 0, -1,
                                                   4294967295.0f * 0.01f, 0.0f, 0xFFFFFFFFu}),
                         CaseName());

TEST_F(SourceTest, WithoutTextureNothingIsDrawnOrLogged) {
  // Declared before the source so that it is destroyed after it: the source then releases its
  // resources while the forwarding graphics still stands. The tests below keep the same order.
  FailingGraphics failing(true, false);
  SourcePtr source = Create();
  // Creation logs lines of its own. Clearing them leaves only what Render would add.
  hostlib::LogClear();
  hostlib::ClearDraws();
  source->Render(Vect2(0, 0), Vect2(32, 32));
  EXPECT_EQ(hostlib::DrawCount(), 0);
  EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(SourceTest, WithoutItsShaderAColourKeyedSourceDrawsPlainAtItsOpacity) {
  FailingGraphics failing(false, true);
  data->SetInt(L"useColorKey", 1);
  data->SetInt(L"opacity", 50);
  SourcePtr source = Create();
  hostlib::DrawRecord draw = RenderOnce(*source);
  // Default white at 50 percent. The opacity still counts because the key is switched on, whereas
  // a source with the key off ignores it and would draw 0xFFFFFFFF.
  EXPECT_EQ(draw.color, 0x7FFFFFFFu);
  EXPECT_EQ(draw.shader, nullptr);
}

// A colour key that cannot work says so once per source, naming the shader file, whether
// the key is on from the start or turned on later; a key that works or is off says nothing.
TEST_F(SourceTest, ColourKeyWithoutItsShaderIsLoggedOnceNamingTheFile) {
  struct Case {
    const char *name;
    bool failShaders;
    int keyedAtStart;
    int keyedLater;
    size_t warnings;
  };
  // Each row creates one source and updates it twice, which gives the warning three occasions to
  // appear, yet at most one line is expected.
  const Case cases[] = {
      {"keyed, no shader", true, 1, 1, 1},
      {"keyed later, no shader", true, 0, 1, 1},
      {"never keyed, no shader", true, 0, 0, 0},
      {"keyed, shader made", false, 1, 1, 0},
  };
  const std::wstring expected =
      L"VoteImageSource: no colour key, the host could not create the shader 'shaders\\ColorKey_RGB.pShader'";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FailingGraphics failing(false, c.failShaders);
    hostlib::LogClear();
    // Loads on the calling thread, so no load is still pending when the log is read.
    data->SetInt(L"loadInBackground", 0);
    // The data element outlives the rows, so both key values are set anew in each one and nothing
    // carries over from the row before.
    data->SetInt(L"useColorKey", c.keyedAtStart);
    SourcePtr source = Create();
    data->SetInt(L"useColorKey", c.keyedLater);
    source->UpdateSettings();
    source->UpdateSettings();
    std::vector<LogLine> shaderLines;
    for (const LogLine &line : LoggedLines()) {
      // The empty path is logged as well, so only lines that mention the shader are counted.
      if (line.text.find(L"shader") != std::wstring::npos) {
        shaderLines.push_back(line);
      }
    }
    // Fatal, because the check below reads the first element, which an unexpectedly empty list
    // does not have.
    ASSERT_EQ(shaderLines.size(), c.warnings);
    if (c.warnings > 0) {
      EXPECT_EQ(shaderLines[0], (LogLine{hostlib::kLogWarning, expected}));
    }
  }
}

TEST_F(SourceTest, DestructionGivesBackEveryBlockTextureAndShader) {
  const std::wstring picture = Picture("destroy.png", 4, 4, 0xFF00FF00u);
  // Both identifiers exist before the measurement. Otherwise the source would write them into
  // elements that outlive it, and those strings would look like leaked blocks at the end.
  data->SetString(L"guid", L"source");
  sceneElement.SetString(L"sceneGuid", L"scene");
  data->SetString(L"path", picture.c_str());
  data->SetInt(L"useColorKey", 1);
  // The log is emptied before both measurements, so the lines it holds cannot make the block
  // counts differ.
  hostlib::LogClear();
  size_t blocks = MainAllocator->LiveBlocks(), bytes = MainAllocator->LiveBytes();
  int textures = hostlib::LiveTextures(), shaders = hostlib::LiveShaders();

  SourcePtr source = Create();
  source->Render(Vect2(0, 0), Vect2(4, 4));
  source->UpdateSettings();
  source->Tick(0.05f);
  source->BeginScene();
  source->EndScene();
  // Shows that the source really held resources. Without these two checks the equal counts below
  // could pass for a source that created nothing.
  EXPECT_GT(hostlib::LiveTextures(), textures);
  EXPECT_GT(hostlib::LiveShaders(), shaders);
  source.reset();
  hostlib::LogClear();

  EXPECT_EQ(MainAllocator->LiveBlocks(), blocks);
  EXPECT_EQ(MainAllocator->LiveBytes(), bytes);
  EXPECT_EQ(hostlib::LiveTextures(), textures);
  EXPECT_EQ(hostlib::LiveShaders(), shaders);
}

TEST_F(SourceTest, BeginSceneEnsuresBothIdentifiersAndNotifies) {
  SourcePtr source = Create();  // writes the scene identifier first
  source->BeginScene();
  // The fake platform numbers its identifiers in the order they are asked for: 1 went to the scene
  // at creation, 2 to the source. The launch parameters name them in the same order.
  EXPECT_STREQ(sceneElement.GetString(L"sceneGuid").Array(), L"{A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7}");
  EXPECT_STREQ(data->GetString(L"guid").Array(), L"{A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}");
  ASSERT_EQ(fake.launches.size(), 1u);
  EXPECT_EQ(fake.launches[0].parameters,
            "3 4242 {A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7} {A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7} 2");
}

// A "data" element without a source or scene element above it works without identifiers
// of a scene and never polls the command block.
TEST(SourceWithoutParentsTest, RunsWithoutSceneOrSourceElement) {
  FakePlatform fake;
  XElement lone(L"data");
  XElement source(L"Picture");
  XElement *child = source.CreateElement(L"data");
  // One element has no parent at all, the other has a source element but no scene above it.
  for (XElement *data : {&lone, child}) {
    SourcePtr created(CreateSource(data));
    ASSERT_NE(created, nullptr);
    created->Tick(0.05f);
    created->BeginScene();
    created->Render(Vect2(0, 0), Vect2(1, 1));
    EXPECT_FALSE(data->GetString(L"guid").IsEmpty());
  }
  // The tick of 0.05 seconds is longer than the polling interval, so it is the absent scene that
  // prevents the poll.
  EXPECT_EQ(fake.createCalls, 0);
}

class PollTest : public SourceTest {
protected:
  PollTest() { sceneElement.SetString(L"sceneGuid", L"{scene}"); }
  void Command(const char16_t *text) { fake.WriteUtf16(L"JXKudovane", text); }
  // The command "id|path|hintA|hintB"; the path is ASCII.
  void Command(const char *id, const std::wstring &path, const char *hints) {
    const std::string text = std::string(id) + "|" + std::string(path.begin(), path.end()) + "|" + hints;
    Command(std::u16string(text.begin(), text.end()).c_str());
  }
};

TEST_F(PollTest, PollsOnlyAfterMoreThanTwentyMilliseconds) {
  SourcePtr source = Create();
  // Exactly 20 milliseconds is not enough; one more makes 21 and polls. The 10 after that stay
  // below the limit because the elapsed time starts over, where a running total of 31 would have
  // polled again.
  source->Tick(0.02f);
  EXPECT_EQ(fake.createCalls, 0);
  source->Tick(0.001f);
  EXPECT_EQ(fake.createCalls, 1);
  source->Tick(0.01f);
  EXPECT_EQ(fake.mapCalls, 1);
}

TEST_F(PollTest, NewCommandLoadsItsPathAndKeepsTheItemsScale) {
  const std::wstring picture = Picture("200x100.png", 200, 100, 0xFF808080u);
  // The item stands at half scale, 320 / 640 and 240 / 480. The 200 by 100 picture therefore gives
  // 100 by 50, and "orix" and "oriy" take the new picture's size as the base for the next rescale.
  sourceElement->SetInt(L"cx", 320);
  sourceElement->SetInt(L"cy", 240);
  sourceElement->SetInt(L"orix", 640);
  sourceElement->SetInt(L"oriy", 480);
  SourcePtr source = Create();
  scene.AddItem(sourceElement, source.get());

  Command("5", picture, "1|1");
  source->Tick(0.05f);
  EXPECT_STREQ(data->GetString(L"path").Array(), picture.c_str());
  ExpectSize(*source, 200, 100);
  EXPECT_EQ(sourceElement->GetInt(L"cx"), 100);
  EXPECT_EQ(sourceElement->GetInt(L"cy"), 50);
  EXPECT_EQ(sourceElement->GetInt(L"orix"), 200);
  EXPECT_EQ(sourceElement->GetInt(L"oriy"), 100);
  EXPECT_EQ(scene.UpdateCount(0), 1);

  // A negative id clears the path; the hints kept from before rescale to the error texture.
  Command(u"-2|x|0|0");
  source->Tick(0.05f);
  EXPECT_TRUE(data->GetString(L"path").IsEmpty());
  ExpectSize(*source, 32, 32);
  // The scale is still one half: 32 * 100 / 200 = 16 and 32 * 50 / 100 = 16.
  EXPECT_EQ(sourceElement->GetInt(L"cx"), 16);
  EXPECT_EQ(sourceElement->GetInt(L"cy"), 16);
  EXPECT_EQ(scene.UpdateCount(0), 2);
}

// Starting from the 32 by 32 error texture, an item of 320 by 240 without "orix"/"oriy".
struct ResizeCase {
  const char *name;
  const char *picture;  // a file of the test's folder: 8x8.png, 32x8.png, 8x32.png or missing.png
  const char *hints;
  int cx, cy;  // the item's size afterwards
};
void PrintTo(const ResizeCase &c, std::ostream *out) {
  *out << c.name;
}

class ResizeTest : public PollTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, ItemFollowsThePictureOnlyWithAHintAndANewSize) {
  // All three files are written for every case, while missing.png is deliberately left out.
  Picture("8x8.png", 8, 8, 0xFF000000u);
  Picture("32x8.png", 32, 8, 0xFF000000u);
  Picture("8x32.png", 8, 32, 0xFF000000u);
  sourceElement->SetInt(L"cx", 320);
  sourceElement->SetInt(L"cy", 240);
  SourcePtr source = Create();
  scene.AddItem(sourceElement, source.get());
  const std::wstring path = folder.WideFile(GetParam().picture);
  Command("5", path, GetParam().hints);
  source->Tick(0.05f);
  // The path is stored whether or not its file could be loaded.
  EXPECT_STREQ(data->GetString(L"path").Array(), path.c_str());
  EXPECT_EQ(sourceElement->GetInt(L"cx"), GetParam().cx);
  EXPECT_EQ(sourceElement->GetInt(L"cy"), GetParam().cy);
  // The width alone tells the cases apart, since every case that resizes ends with a width other
  // than 320. A new case that resizes to 320 would break this.
  bool resized = GetParam().cx != 320;
  EXPECT_EQ(sourceElement->HasItem(L"orix"), resized);
  EXPECT_EQ(scene.UpdateCount(0), resized ? 1 : 0);
}

// Without "orix" and "oriy" the item takes the picture's own size, so 320 by 240 becomes 32 by 8.
// A change in one dimension and either hint alone are enough. The missing file shows the 32 by 32
// error texture again, which is no new size, so its hints have no effect.
INSTANTIATE_TEST_SUITE_P(Commands, ResizeTest,
                         ::testing::Values(ResizeCase{"NoHints", "8x8.png", "0|0", 320, 240},
                                           ResizeCase{"SameSize", "missing.png", "1|1", 320, 240},
                                           ResizeCase{"HeightOnlyHintA", "32x8.png", "1|0", 32, 8},
                                           ResizeCase{"WidthOnlyHintB", "8x32.png", "0|1", 8, 32}),
                         CaseName());

}  // namespace
