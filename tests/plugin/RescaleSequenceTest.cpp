// Sequences of commands and settings updates that come faster than pictures load: in the
// background, with the worker held so that every load but the last is superseded before it
// shows, the scene item ends with the "cx"/"cy"/"orix"/"oriy" (and the host told to apply
// them as often) as when every load ends on the calling thread.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/Callbacks.h"
#include "tests/plugin/PluginFixture.h"
#include "tests/support/ApngWriter.h"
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

// What a step of a sequence does.
enum class Act {
  kCommand,   // the controller names picture, with hints
  kClear,     // a command of negative id: "path" cleared, the hints kept
  kSettings,  // the host updates the settings: a new colour, or picture as the new "path"
};

struct Step {
  Act act;
  const char *picture;  // a file of the fixture's; for kSettings, nullptr keeps "path"
  const char *hints = "0|0";
};

struct SequenceCase {
  const char *name;
  bool storedOriginal;  // "orix"/"oriy" 160x120 beside "cx"/"cy" 320x240; else absent
  std::vector<Step> steps;
};
void PrintTo(const SequenceCase &c, std::ostream *out) {
  *out << c.name;
}

// Where a sequence leaves the scene item.
struct ItemEnd {
  int cx, cy, orix, oriy;  // -1 when absent
  int updates;             // the host told to apply the item's size
  float width, height;     // the natural size shown
  bool operator==(const ItemEnd &other) const {
    return cx == other.cx && cy == other.cy && orix == other.orix && oriy == other.oriy &&
           updates == other.updates && width == other.width && height == other.height;
  }
};
void PrintTo(const ItemEnd &end, std::ostream *out) {
  *out << "cx " << end.cx << " cy " << end.cy << " orix " << end.orix << " oriy " << end.oriy << ", "
       << end.updates << " updates, showing " << end.width << "x" << end.height;
}

std::vector<uint8_t> Rgba(unsigned width, unsigned height, uint32_t rgba) {
  std::vector<uint8_t> pixels;
  for (unsigned i = 0; i < width * height; ++i)
    pixels.insert(pixels.end(),
                  {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)});
  return pixels;
}

class RescaleSequenceTest : public SceneFixture, public ::testing::WithParamInterface<SequenceCase> {
protected:
  RescaleSequenceTest() {
    sceneElement.SetString(L"sceneGuid", L"{5CE4B000-0000-0000-0000-000000000003}");
    fake.nativeFiles = true;
    scene.AddItem(sourceElement, nullptr);
  }
  ~RescaleSequenceTest() override {
    worker.Release();
    worker.WaitIdle();
  }

  // Runs the sequence on a new source of a 160x120 picture in an item of 320x240.
  ItemEnd Run(const SequenceCase &c, bool background) {
    sourceElement->SetInt(L"cx", 320);
    sourceElement->SetInt(L"cy", 240);
    sourceElement->RemoveItem(L"orix");
    sourceElement->RemoveItem(L"oriy");
    if (c.storedOriginal) {
      sourceElement->SetInt(L"orix", 160);
      sourceElement->SetInt(L"oriy", 120);
    }
    fake.WriteUtf16(L"JXKudovane", u"");
    data->SetInt(L"loadInBackground", background ? 1 : 0);
    data->SetString(L"path", File("start.png").c_str());
    SourcePtr source(CreateSource(data));
    const int updatesBefore = scene.UpdateCount(0);

    if (background)
      worker.Hold();
    int id = 0;
    for (const Step &step : c.steps)
      Apply(*source, step, ++id);
    worker.Release();
    for (int i = 0; i < 2; ++i) {
      worker.WaitIdle();
      source->Tick(0.0f);
    }

    const Vect2 shown = source->GetSize();
    return {sourceElement->GetInt(L"cx", -1),
            sourceElement->GetInt(L"cy", -1),
            sourceElement->GetInt(L"orix", -1),
            sourceElement->GetInt(L"oriy", -1),
            scene.UpdateCount(0) - updatesBefore,
            shown.x,
            shown.y};
  }

  void Apply(ImageSource &source, const Step &step, int id) {
    switch (step.act) {
      case Act::kCommand:
        Command(std::to_wstring(id) + L"|" + File(step.picture) + L"|" + Wide(step.hints));
        source.Tick(0.03f);
        return;
      case Act::kClear:
        Command(L"-" + std::to_wstring(id) + L"|x|" + Wide(step.hints));
        source.Tick(0.03f);
        return;
      case Act::kSettings:
        if (step.picture)
          data->SetString(L"path", File(step.picture).c_str());
        else
          data->SetInt(L"color", static_cast<int>(0xFF00FF00u + id));
        source.UpdateSettings();
        return;
    }
  }

  void Command(const std::wstring &text) {
    fake.WriteUtf16(L"JXKudovane", std::u16string(text.begin(), text.end()));
  }
  static std::wstring Wide(const char *text) { return std::wstring(text, text + strlen(text)); }

  // The picture of this name, written at its first use.
  std::wstring File(const std::string &name) {
    if (!written.count(name)) {
      Write(name);
      written[name] = true;
    }
    return folder.WideFile(name);
  }

  void Write(const std::string &name) {
    const std::string path = folder.File(name);
    // PNGs of the host's canvas: name, width, height.
    const std::map<std::string, std::pair<int, int>> pngs = {
        {"start.png", {160, 120}}, {"small.png", {160, 120}}, {"a.png", {300, 150}}, {"big.png", {768, 432}}};
    if (pngs.count(name)) {
      WritePng(path, pngs.at(name).first, pngs.at(name).second, 0xFF336699u);
      return;
    }
    if (name == "photo.jpg") {
      ASSERT_TRUE(stbi_write_jpg(path.c_str(), 200, 100, 4, Rgba(200, 100, 0x808080FFu).data(), 90));
    } else if (name == "still.bmp") {
      ASSERT_TRUE(stbi_write_bmp(path.c_str(), 70, 35, 4, Rgba(70, 35, 0x102030FFu).data()));
    } else if (name == "still.tga") {
      ASSERT_TRUE(stbi_write_tga(path.c_str(), 45, 90, 4, Rgba(45, 90, 0x102030FFu).data()));
    } else if (name == "anim.gif" || name == "screen.gif") {
      ASSERT_TRUE(gifwriter::WriteFile(path, gifwriter::Encode(Gif(name == "screen.gif"))));
    } else if (name == "still.webp") {
      ASSERT_TRUE(webpfiles::WriteFile(path, webpfiles::EncodeStill(webpfiles::Pattern(50, 26, 1), true)));
    } else if (name == "anim.webp") {
      ASSERT_TRUE(webpfiles::WriteFile(path, AnimatedWebp()));
    } else if (name == "anim.png") {
      ASSERT_TRUE(apngwriter::WriteFile(path, apngwriter::Encode(Apng())));
    } else if (name == "damaged.png") {
      // A header that reads, of 100x50, and no pixels after it.
      apngwriter::Image image;
      image.width = 100;
      image.height = 50;
      image.still = true;
      image.frames.push_back(apngwriter::SolidFrame(0, 0, 100, 50, 0xFF0000FFu));
      ASSERT_TRUE(apngwriter::WriteFile(path, apngwriter::Serialise({apngwriter::Chunks(image).front()})));
    } else if (name == "text.png") {
      ASSERT_TRUE(WriteBinaryFile(path, std::vector<uint8_t>(64, 'x')));
    }
    // Any other name stays missing.
  }

  // Two frames on a screen of 36x28; on a screen of 640x480, which the GIF decoder takes
  // for a broken one, the frames' 50x35 instead.
  static gifwriter::Image Gif(bool brokenScreen) {
    gifwriter::Image image;
    image.width = brokenScreen ? 640 : 36;
    image.height = brokenScreen ? 480 : 28;
    image.palette = {0xFF0000, 0x00FF00};
    for (uint8_t i = 0; i < 2; ++i) {
      gifwriter::Frame frame =
          gifwriter::SolidFrame(10, 5, brokenScreen ? 40 : 20, brokenScreen ? 30 : 20, i);
      frame.control = true;
      frame.delay = 4;
      image.frames.push_back(frame);
    }
    image.loops = 0;
    return image;
  }
  static std::vector<uint8_t> AnimatedWebp() {
    std::vector<webpfiles::Frame> frames(2);
    for (unsigned i = 0; i < 2; ++i)
      frames[i].still = webpfiles::EncodeStill(webpfiles::Pattern(60, 40, i), true);
    return webpfiles::MuxAnimation(60, 40, frames, 0);
  }
  static apngwriter::Image Apng() {
    apngwriter::Image image;
    image.width = 36;
    image.height = 18;
    for (uint32_t rgba : {0xFF0000FFu, 0x00FF00FFu})
      image.frames.push_back(apngwriter::SolidFrame(0, 0, 36, 18, rgba));
    return image;
  }

  TempFolder folder{"plugin-rescale-sequence"};
  std::map<std::string, bool> written;
  WorkerGate worker;  // the module's
};

TEST_P(RescaleSequenceTest, InTheBackgroundTheItemEndsAsOnTheCallingThread) {
  const SequenceCase &c = GetParam();
  const ItemEnd calling = Run(c, false);
  const ItemEnd background = Run(c, true);
  EXPECT_EQ(background, calling);
}

// The one sequence that ends apart: a replaced picture whose header reads but whose pixels
// do not counts at its header's 100x50, where the calling thread showed the error texture.
TEST_F(RescaleSequenceTest, AReplacedPictureWithDamagedPixelsCountsAtItsHeadersSize) {
  const SequenceCase c{"DamagedPixelsReplaced",
                       true,
                       {{Act::kCommand, "damaged.png", "1|1"}, {Act::kCommand, "small.png", "0|0"}}};
  const ItemEnd calling = Run(c, false);
  EXPECT_EQ(calling.cx, 64);
  EXPECT_EQ(calling.orix, 32);
  const ItemEnd background = Run(c, true);
  EXPECT_EQ(background.cx, 200);
  EXPECT_EQ(background.cy, 100);
  EXPECT_EQ(background.orix, 100);
  EXPECT_EQ(background.oriy, 50);
}

Step Hinted(const char *picture, const char *hints = "1|1") {
  return {Act::kCommand, picture, hints};
}
Step Unhinted(const char *picture) {
  return {Act::kCommand, picture, "0|0"};
}
Step Settings(const char *picture = nullptr) {
  return {Act::kSettings, picture};
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RescaleSequenceTest,
    ::testing::Values(
        SequenceCase{"HintedThenUnhinted", true, {Hinted("big.png"), Unhinted("a.png")}},
        SequenceCase{"HintedThenHintedBackToTheFirstSize", false, {Hinted("big.png"), Hinted("small.png")}},
        SequenceCase{"ThreeHintedEachSupersedingTheLast",
                     true,
                     {Hinted("big.png"), Hinted("a.png", "0|1"), Hinted("small.png", "1|0")}},
        SequenceCase{"UnhintedThenHinted", true, {Unhinted("a.png"), Hinted("big.png")}},
        SequenceCase{"UnhintedThenHintedWithoutOriginal", false, {Unhinted("a.png"), Hinted("big.png")}},
        SequenceCase{"MissingThenHinted", true, {Hinted("missing.png"), Hinted("a.png")}},
        SequenceCase{"HintedThenMissing", true, {Hinted("a.png"), Hinted("big.png"), Hinted("missing.png")}},
        SequenceCase{"NotAPictureThenHinted", true, {Hinted("text.png"), Hinted("small.png")}},
        SequenceCase{"SameFileUnhintedThenHinted", true, {Unhinted("big.png"), Hinted("big.png")}},
        SequenceCase{"SameFileHintedThenUnhinted", true, {Hinted("big.png"), Unhinted("big.png")}},
        SequenceCase{"ClearedAfterAHintedOne", true, {Hinted("big.png"), {Act::kClear, nullptr, "1|1"}}},
        SequenceCase{"SettingsUpdateLast", true, {Hinted("big.png"), Settings()}},
        SequenceCase{"SettingsUpdateBetweenCommands", true, {Hinted("big.png"), Settings(), Hinted("a.png")}},
        SequenceCase{"SettingsUpdateToAnotherFile", true, {Hinted("big.png"), Settings("a.png")}},
        SequenceCase{"SettingsUpdatesAfterUnhinted", false, {Unhinted("big.png"), Settings(), Settings()}},
        SequenceCase{"DamagedPixelsThenSettingsUpdate", true, {Hinted("damaged.png"), Settings()}},
        SequenceCase{"JpegSuperseded", true, {Hinted("photo.jpg"), Unhinted("small.png")}},
        SequenceCase{"BmpSuperseded", true, {Hinted("still.bmp"), Unhinted("small.png")}},
        SequenceCase{"TgaSuperseded", true, {Hinted("still.tga"), Unhinted("small.png")}},
        SequenceCase{"GifSuperseded", true, {Hinted("anim.gif"), Unhinted("small.png")}},
        SequenceCase{"GifOfABrokenScreenSuperseded", true, {Hinted("screen.gif"), Unhinted("small.png")}},
        SequenceCase{"WebpSuperseded", true, {Hinted("still.webp"), Unhinted("small.png")}},
        SequenceCase{"AnimatedWebpSuperseded", true, {Hinted("anim.webp"), Unhinted("small.png")}},
        SequenceCase{"AnimatedPngSuperseded", true, {Hinted("anim.png"), Unhinted("small.png")}}),
    CaseName());

}  // namespace
