// Software graphics: textures from pixels and files, sprite drawing onto the canvas, the
// colour-key shader and the record of draws.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/OBSApi.h"
#include "hostlib/HostLib.h"
#include "stb_image_write.h"
#include "tests/support/GifWriter.h"
#include "tests/support/TempFolder.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

// Lets the smart pointers below give a texture back through Release instead of delete.
// std::unique_ptr skips its deleter for a null pointer, so the result of a failed creation can be
// wrapped without a check.
struct ReleaseTexture {
  void operator()(Texture *texture) const { texture->Release(); }
};
struct ReleaseShader {
  void operator()(Shader *shader) const { shader->Release(); }
};
using TexturePtr = std::unique_ptr<Texture, ReleaseTexture>;
using ShaderPtr = std::unique_ptr<Shader, ReleaseShader>;

// Bytes in memory order red, green, blue, alpha. Colours passed to DrawSprite and CanvasClear are
// 0xAARRGGBB numbers instead, so kRed matches 0xFFFF0000.
const Pixel kBlack = {0, 0, 0, 255};
const Pixel kRed = {255, 0, 0, 255};
const Pixel kGreen = {0, 255, 0, 255};
const Pixel kBlue = {0, 0, 255, 255};
const Pixel kWhite = {255, 255, 255, 255};

// A texture of width by height pixels in the RGBA format, rows top to bottom.
TexturePtr MakeTexture(unsigned width, unsigned height, const std::vector<Pixel> &pixels) {
  // Passes the vector's storage as tightly packed bytes, four per pixel. The vector must hold at
  // least width * height pixels, as its length is not checked here.
  return TexturePtr(GS->CreateTexture(width, height, GS_RGBA, pixels.data(), false, true));
}

// Copies the texels out in row order, so the result stays valid after the texture is released. The
// texture must not be null.
std::vector<Pixel> TextureContent(const Texture *texture) {
  const uint8_t *bytes = hostlib::TexturePixels(texture);
  std::vector<Pixel> pixels(texture->Width() * texture->Height());
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
  return pixels;
}

// Reads one pixel without a bounds check, so x and y must lie on the canvas. On the 8 wide canvas
// (1, 2) starts at byte (2 * 8 + 1) * 4 = 68.
Pixel CanvasAt(int x, int y) {
  const uint8_t *p = hostlib::CanvasPixels() + (y * hostlib::CanvasWidth() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Row by row from the top, so pixel (x, y) lands at index y * width + x, the layout the expected
// vectors use.
std::vector<Pixel> CanvasContent() {
  std::vector<Pixel> pixels;
  for (int y = 0; y < hostlib::CanvasHeight(); ++y)
    for (int x = 0; x < hostlib::CanvasWidth(); ++x)
      pixels.push_back(CanvasAt(x, y));
  return pixels;
}

// An 8 by 8 opaque black canvas, no draws recorded, no shader loaded.
class GraphicsTest : public ::testing::Test {
protected:
  GraphicsTest() {
    // Canvas, draw record and loaded shader are state shared by the tests, so each is reset here.
    // Tests that expect kBlack around their sprites rely on the canvas being cleared by this call.
    hostlib::CanvasResize(8, 8);
    hostlib::ClearDraws();
    GS->LoadPixelShader(nullptr);
    // Starting counts, taken so that the destructor compares against them and objects already
    // alive elsewhere do not count as leaks.
    textures = hostlib::LiveTextures();
    shaders = hostlib::LiveShaders();
  }
  // Runs after the test body, when its local smart pointers have released what they own. A count
  // that differs from the start then means an object was left alive or released once too often.
  ~GraphicsTest() override {
    GS->LoadPixelShader(nullptr);
    EXPECT_EQ(hostlib::LiveTextures(), textures) << "textures left alive";
    EXPECT_EQ(hostlib::LiveShaders(), shaders) << "shaders left alive";
  }

  int textures = 0;
  int shaders = 0;
};

// The same eight bytes serve as two pixels, side by side or one above the other. They are far too
// few for the 16385 wide case, which therefore has to be refused before any pixel is read.
TEST_F(GraphicsTest, TexturesFromPixelsByColourFormat) {
  const uint8_t bytes[8] = {10, 20, 30, 40, 50, 60, 70, 0};
  struct Case {
    const char *name;
    unsigned width, height;
    int format;
    const void *pixels;
    bool made;
    Pixel first, second;
  };
  const Case cases[] = {
      {"RGBX drops the fourth byte", 2, 1, GS_RGBX, bytes, true, {10, 20, 30, 255}, {50, 60, 70, 255}},
      {"RGBA keeps alpha", 1, 2, GS_RGBA, bytes, true, {10, 20, 30, 40}, {50, 60, 70, 0}},
      {"unknown format", 2, 1, 5, bytes, false, {}, {}},
      {"format zero", 2, 1, 0, bytes, false, {}, {}},
      {"no pixels", 2, 1, GS_RGBA, nullptr, false, {}, {}},
      {"zero width", 0, 1, GS_RGBA, bytes, false, {}, {}},
      {"zero height", 2, 0, GS_RGBA, bytes, false, {}, {}},
      {"beyond the largest side", 16385, 1, GS_RGBA, bytes, false, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TexturePtr texture(GS->CreateTexture(c.width, c.height, c.format, c.pixels, false, true));
    // Ends the test on a mismatch, so the checks below do not use a null texture.
    ASSERT_EQ(texture != nullptr, c.made);
    if (!texture)
      continue;
    // One more than at the start in each round, because the texture of the round before was
    // released at the end of its scope.
    EXPECT_EQ(hostlib::LiveTextures(), textures + 1);
    EXPECT_EQ(texture->Width(), c.width);
    EXPECT_EQ(texture->Height(), c.height);
    // Origin 0 stands for a texture made from pixels. A file gives 1, as TexturesFromImageFiles
    // checks, and a null texture -1.
    EXPECT_EQ(hostlib::TextureOrigin(texture.get()), 0);
    EXPECT_EQ(TextureContent(texture.get()), (std::vector<Pixel>{c.first, c.second}));
  }
  EXPECT_EQ(hostlib::TextureOrigin(nullptr), -1);
  EXPECT_EQ(hostlib::TexturePixels(nullptr), nullptr);
}

// A 2 by 2 texture over 4 by 4 pixels gives each texel a sharp 2 by 2 block. Pixel 3 has its
// centre at 3.5, which maps to (3.5 - 2) / 4 * 2 = 0.75, still texel 0; pixel 4 maps to 1.25,
// texel 1. Smoothing between texels would fail here.
TEST_F(GraphicsTest, SpriteIsScaledIntoItsRectangle) {
  TexturePtr texture = MakeTexture(2, 2, {kRed, kGreen, kBlue, kWhite});
  GS->DrawSprite(texture.get(), 0xFFFFFFFF, 2, 2, 6, 6);

  std::vector<Pixel> expected(64, kBlack);
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x)
      expected[y * 8 + x] = y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite);
  EXPECT_EQ(CanvasContent(), expected);
}

// With x1 = 2 and x2 = 0 the centre of pixel 0 maps to (0.5 - 2) / (0 - 2) * 2 = 1.5, the green
// texel, and pixel 1 maps to 0.5, the red one. Pixel 2 lies outside, as the larger edge is
// exclusive.
TEST_F(GraphicsTest, ReversedRectangleDrawsMirrored) {
  TexturePtr texture = MakeTexture(2, 1, {kRed, kGreen});
  GS->DrawSprite(texture.get(), 0xFFFFFFFF, 2, 0, 0, 1);
  EXPECT_EQ(CanvasAt(0, 0), kGreen);
  EXPECT_EQ(CanvasAt(1, 0), kRed);
  EXPECT_EQ(CanvasAt(2, 0), kBlack);
}

// 1e30 does not fit an int, and converting such a float is undefined in C++, so the rectangle has
// to be clipped before its edges become pixel indices. The bottom edge 2.0 covers row 1 but not
// row 2.
TEST_F(GraphicsTest, SpriteIsClippedToTheCanvas) {
  TexturePtr texture = MakeTexture(1, 1, {kWhite});
  GS->DrawSprite(texture.get(), 0xFFFFFFFF, -100.0f, -1e30f, 1e30f, 2.0f);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(CanvasAt(x, 1), kWhite) << x;
    EXPECT_EQ(CanvasAt(x, 2), kBlack) << x;
  }
}

// The texel is multiplied by the colour channel by channel, alpha included, then blended over the
// canvas. With both alphas at 128 the result is 128 * 128 / 255 = 64, so white over black gives
// 64. Blue at alpha 128 over red leaves 255 - 128 = 127 of the red. The canvas alpha stays 255
// throughout.
TEST_F(GraphicsTest, TexelsAreTintedByTheColourAndBlendedByAlpha) {
  struct Case {
    const char *name;
    Pixel texel;
    uint32_t color;
    uint32_t background;
    Pixel expected;
  };
  const Case cases[] = {
      {"opaque white colour keeps the texel", {10, 20, 30, 255}, 0xFFFFFFFF, 0xFF000000, {10, 20, 30, 255}},
      {"colour multiplies each channel", {255, 255, 255, 255}, 0xFF808040, 0xFF000000, {128, 128, 64, 255}},
      {"colour picks one channel", {200, 100, 50, 255}, 0xFF00FF00, 0xFF000000, {0, 100, 0, 255}},
      {"half alpha of the colour", {255, 255, 255, 255}, 0x80FFFFFF, 0xFF000000, {128, 128, 128, 255}},
      {"half alpha of the texel", {255, 255, 255, 128}, 0xFFFFFFFF, 0xFF000000, {128, 128, 128, 255}},
      {"both alphas multiply", {255, 255, 255, 128}, 0x80FFFFFF, 0xFF000000, {64, 64, 64, 255}},
      {"half alpha over a colour", {0, 0, 255, 255}, 0x80FFFFFF, 0xFFFF0000, {127, 0, 128, 255}},
      {"zero alpha leaves the canvas", {255, 255, 255, 255}, 0x00FFFFFF, 0xFF102030, {16, 32, 48, 255}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    hostlib::CanvasClear(c.background);
    TexturePtr texture = MakeTexture(1, 1, {c.texel});
    GS->DrawSprite(texture.get(), c.color, 0, 0, 8, 8);
    // Opposite corners, to show that a single texel fills the whole canvas evenly.
    EXPECT_EQ(CanvasAt(0, 0), c.expected);
    EXPECT_EQ(CanvasAt(7, 7), c.expected);
  }
}

TEST_F(GraphicsTest, NothingIsDrawnForMissingTextureOrEmptyRectangle) {
  TexturePtr texture = MakeTexture(1, 1, {kWhite});
  // Every ordered comparison with NaN is false, so a test for an empty rectangle by x1 == x2 alone
  // would let it through.
  const float nan = std::nanf("");
  GS->DrawSprite(nullptr, 0xFFFFFFFF, 0, 0, 8, 8);
  GS->DrawSprite(texture.get(), 0xFFFFFFFF, 3, 0, 3, 8);
  GS->DrawSprite(texture.get(), 0xFFFFFFFF, 0, 5, 8, 5);
  GS->DrawSprite(texture.get(), 0xFFFFFFFF, nan, 0, 8, 8);
  EXPECT_EQ(CanvasContent(), std::vector<Pixel>(64, kBlack));
  // Calls that paint nothing are recorded too, the one with a null texture included.
  EXPECT_EQ(hostlib::DrawCount(), 4);
}

TEST_F(GraphicsTest, EveryDrawIsRecordedWithTheLoadedShaderAndItsParameters) {
  TexturePtr texture = MakeTexture(1, 1, {kWhite});
  ShaderPtr shader(GS->CreatePixelShaderFromFile(L"shaders\\ColorKey_RGB.pShader"));
  ASSERT_NE(shader, nullptr);

  GS->DrawSprite(texture.get(), 0xFF112233, 1, 2, 3, 4);
  GS->LoadPixelShader(shader.get());
  shader->SetColor(shader->GetParameter(2), 0xFF00FF00);
  shader->SetFloat(shader->GetParameter(3), 0.1f);
  shader->SetFloat(shader->GetParameter(4), 0.25f);
  GS->DrawSprite(texture.get(), 0x80FFFFFF, 5, 6, 7, 8);

  ASSERT_EQ(hostlib::DrawCount(), 2);
  hostlib::DrawRecord plain{}, keyed{};
  ASSERT_TRUE(hostlib::GetDraw(0, &plain));
  ASSERT_TRUE(hostlib::GetDraw(1, &keyed));
  // Passes the record already filled for draw 1, so a refused index must leave it untouched for
  // the checks on keyed below.
  EXPECT_FALSE(hostlib::GetDraw(2, &keyed));
  EXPECT_EQ(plain.texture, texture.get());
  EXPECT_EQ(plain.color, 0xFF112233u);
  EXPECT_EQ(plain.x1, 1.0f);
  EXPECT_EQ(plain.y1, 2.0f);
  EXPECT_EQ(plain.x2, 3.0f);
  EXPECT_EQ(plain.y2, 4.0f);
  EXPECT_EQ(plain.shader, nullptr);
  EXPECT_EQ(keyed.shader, shader.get());
  EXPECT_EQ(keyed.color, 0x80FFFFFFu);
  EXPECT_EQ(keyed.paramColor[2], 0xFF00FF00u);
  EXPECT_EQ(keyed.paramFloat[3], 0.1f);
  EXPECT_EQ(keyed.paramFloat[4], 0.25f);

  hostlib::ClearDraws();
  EXPECT_EQ(hostlib::DrawCount(), 0);
}

// A readable file with other content is refused just like a missing one, so the file's existence
// alone does not decide.
TEST_F(GraphicsTest, ShadersComeOnlyFromTheColourKeyFile) {
  TempFolder folder("hostlib-shader");
  std::FILE *unknown = std::fopen(folder.File("blur.pShader").c_str(), "wb");
  std::fputs("// another effect\neffect blur\n", unknown);
  std::fclose(unknown);
  EXPECT_EQ(GS->CreatePixelShaderFromFile(folder.WideFile("blur.pShader").c_str()), nullptr);
  EXPECT_EQ(GS->CreatePixelShaderFromFile(L"shaders/Missing.pShader"), nullptr);
  EXPECT_EQ(GS->CreatePixelShaderFromFile(nullptr), nullptr);

  ShaderPtr shader(GS->CreatePixelShaderFromFile(L"shaders/ColorKey_RGB.pShader"));
  ASSERT_NE(shader, nullptr);
  // Also shows that the three refused calls above left no shader alive.
  EXPECT_EQ(hostlib::LiveShaders(), shaders + 1);
  for (unsigned i = 0; i < 8; ++i) {
    EXPECT_NE(shader->GetParameter(i), nullptr) << i;
    if (i > 0) {
      EXPECT_NE(shader->GetParameter(i), shader->GetParameter(i - 1)) << i;
    }
  }
  EXPECT_EQ(shader->GetParameter(8), nullptr);
  shader->SetFloat(nullptr, 1.0f);  // ignored
}

TEST_F(GraphicsTest, ReleasingTheLoadedShaderUnloadsIt) {
  // A raw pointer, because the test calls Release itself and a ShaderPtr would release a second
  // time.
  Shader *shader = GS->CreatePixelShaderFromFile(L"shaders/ColorKey_RGB.pShader");
  ASSERT_NE(shader, nullptr);
  GS->LoadPixelShader(shader);
  EXPECT_EQ(GS->GetCurrentPixelShader(), shader);
  shader->Release();
  // Without this the graphics would keep a pointer to a released shader and use it in the next
  // draw.
  EXPECT_EQ(GS->GetCurrentPixelShader(), nullptr);
}

// Texels against key colour green with similarity 0.1: the key vanishes, a far colour stays,
// and between the two the alpha follows the blend distance.
TEST_F(GraphicsTest, ColourKeyRampsAlphaOverTheBlendDistance) {
  const Pixel key = kGreen;
  const Pixel band = {0, 191, 0, 255};  // distance 0.251
  const Pixel edge = {0, 227, 0, 255};  // distance 0.110, just past the similarity
  const Pixel far = {255, 0, 255, 255};
  TexturePtr texture = MakeTexture(4, 1, {key, band, edge, far});
  ShaderPtr shader(GS->CreatePixelShaderFromFile(L"shaders\\ColorKey_RGB.pShader"));
  ASSERT_NE(shader, nullptr);
  shader->SetColor(shader->GetParameter(2), 0xFF00FF00);
  shader->SetFloat(shader->GetParameter(3), 0.1f);

  struct Case {
    float blend;
    int bandRed;  // the red background shows through by 255 * (1 - alpha)
    int edgeRed;
  };
  // The values follow a smooth ramp: t = (distance - similarity) / blend, alpha = t * t * (3 - 2 *
  // t). For band t is 0.151 / 0.3 = 0.503, alpha 0.505, red 126; for edge t is 0.033, alpha 0.003,
  // red 254, where a straight ramp would give about 247. With blend 0 the ramp has no width, so
  // both texels are opaque and no red shows.
  const Case cases[] = {{0.3f, 126, 254}, {0.0f, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.blend);
    hostlib::CanvasClear(0xFFFF0000);
    shader->SetFloat(shader->GetParameter(4), c.blend);
    GS->LoadPixelShader(shader.get());
    GS->DrawSprite(texture.get(), 0xFFFFFFFF, 0, 0, 4, 1);
    // Unloaded after the draw, so that the last draw below the loop runs without a shader.
    GS->LoadPixelShader(nullptr);
    EXPECT_EQ(CanvasAt(0, 0), kRed);
    EXPECT_NEAR(CanvasAt(1, 0)[0], c.bandRed, 1);
    EXPECT_NEAR(CanvasAt(2, 0)[0], c.edgeRed, 1);
    EXPECT_EQ(CanvasAt(3, 0), far);
  }

  // Without the shader loaded nothing is keyed.
  GS->DrawSprite(texture.get(), 0xFFFFFFFF, 0, 0, 4, 1);
  // The loop left red in this pixel, so finding the key colour proves that the plain draw painted
  // it.
  EXPECT_EQ(CanvasAt(0, 0), key);
}

// Image files of each supported format, written here, come back as their pixels.
TEST_F(GraphicsTest, TexturesFromImageFiles) {
  const std::vector<Pixel> pixels = {kRed, kGreen, kBlue, kWhite, kBlack, {255, 255, 0, 255}};
  // One colour throughout, because JPEG is lossy and would smear neighbouring pixels of different
  // colours far beyond the tolerance.
  const std::vector<Pixel> solid(6, {200, 40, 40, 255});
  gifwriter::Image gif;
  gif.width = 3;
  gif.height = 2;
  gif.palette = {0xFF0000, 0x00FF00, 0x0000FF};
  // The last argument is a palette index from 0: the first frame is green and the second blue, so
  // a loader that returned a later frame would be noticed.
  gif.frames = {gifwriter::SolidFrame(0, 0, 3, 2, 1), gifwriter::SolidFrame(0, 0, 3, 2, 2)};
  TempFolder folder("hostlib-images");
  ASSERT_TRUE(gifwriter::WriteFile(folder.File("test.gif"), gifwriter::Encode(gif)));
  ASSERT_TRUE(stbi_write_png(folder.File("test.png").c_str(), 3, 2, 4, pixels.data(), 12));
  ASSERT_TRUE(stbi_write_bmp(folder.File("test.bmp").c_str(), 3, 2, 4, pixels.data()));
  ASSERT_TRUE(stbi_write_tga(folder.File("test.tga").c_str(), 3, 2, 4, pixels.data()));
  ASSERT_TRUE(stbi_write_jpg(folder.File("test.jpg").c_str(), 3, 2, 4, solid.data(), 95));

  struct Case {
    const char *name;
    std::vector<Pixel> expected;
    int tolerance;
  };
  const Case cases[] = {
      {"test.png", pixels, 0},
      {"test.bmp", pixels, 0},
      {"test.tga", pixels, 0},
      {"test.jpg", solid, 8},
      {"test.gif", std::vector<Pixel>(6, kGreen), 0},  // the first frame
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TexturePtr texture(GS->CreateTextureFromFile(folder.WideFile(c.name).c_str(), true));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(hostlib::TextureOrigin(texture.get()), 1);
    // The size is asserted first because the loop below indexes the six expected pixels by the
    // loaded texture's count.
    ASSERT_EQ(texture->Width(), 3u);
    ASSERT_EQ(texture->Height(), 2u);
    const std::vector<Pixel> got = TextureContent(texture.get());
    for (size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[i][k], c.expected[i][k], c.tolerance) << "pixel " << i << " channel " << k;
  }
}

TEST_F(GraphicsTest, MissingOrUndecodableFilesGiveNoTexture) {
  TempFolder folder("hostlib-bad-images");
  std::FILE *text = std::fopen(folder.File("not_image.png").c_str(), "wb");
  std::fputs("not an image", text);
  std::fclose(text);
  // Opening for writing and closing at once leaves a file of zero length.
  std::fclose(std::fopen(folder.File("empty.png").c_str(), "wb"));
  EXPECT_EQ(GS->CreateTextureFromFile(folder.WideFile("missing.png").c_str(), true), nullptr);
  EXPECT_EQ(GS->CreateTextureFromFile(folder.WideFile("not_image.png").c_str(), true), nullptr);
  EXPECT_EQ(GS->CreateTextureFromFile(folder.WideFile("empty.png").c_str(), true), nullptr);
  EXPECT_EQ(GS->CreateTextureFromFile(L"shaders", true), nullptr);
  EXPECT_EQ(GS->CreateTextureFromFile(nullptr, true), nullptr);
}

// The canvas written as PNG under a Chinese name reads back as the same pixels.
TEST_F(GraphicsTest, CanvasWrittenAsPngReadsBack) {
  hostlib::CanvasResize(3, 2);
  hostlib::CanvasClear(0x80102030);  // alpha ignored: the canvas is opaque
  TexturePtr texture = MakeTexture(1, 1, {kRed});
  // Paints just the top left pixel, so an image written or read upside down or mirrored would not
  // match.
  GS->DrawSprite(texture.get(), 0xFFFFFFFF, 0, 0, 1, 1);
  TempFolder folder("hostlib-canvas");
  // The writer takes a narrow UTF-8 path, while the loader below takes the same name as wide text.
  ASSERT_TRUE(hostlib::CanvasWritePng((folder.File("") + u8"canvas_直播.png").c_str()));

  TexturePtr loaded(GS->CreateTextureFromFile((folder.WideFile("") + L"canvas_直播.png").c_str(), false));
  ASSERT_NE(loaded, nullptr);
  const Pixel back = {16, 32, 48, 255};
  EXPECT_EQ(TextureContent(loaded.get()), (std::vector<Pixel>{kRed, back, back, back, back, back}));
  EXPECT_FALSE(hostlib::CanvasWritePng("hostlib_no_such_folder/canvas.png"));
}

// A size with a zero or negative side is ignored as a whole, so the valid side 5 is not taken over
// either.
TEST_F(GraphicsTest, CanvasKeepsItsSizeForImpossibleSizes) {
  hostlib::CanvasResize(0, 5);
  hostlib::CanvasResize(5, -1);
  EXPECT_EQ(hostlib::CanvasWidth(), 8);
  EXPECT_EQ(hostlib::CanvasHeight(), 8);
  hostlib::CanvasResize(4, 3);
  EXPECT_EQ(hostlib::CanvasWidth(), 4);
  EXPECT_EQ(hostlib::CanvasHeight(), 3);
  EXPECT_EQ(CanvasAt(3, 2), kBlack);
}

}  // namespace
