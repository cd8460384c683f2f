// 100,000 commands on one source through the fake platform, cycling a PNG, an animated GIF,
// a missing file, an empty path and a negative id, with the resize hints on and off: the
// allocator, the textures and the shaders end where they started.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "hostlib/HostLib.h"
#include "plugin/Callbacks.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/GifWriter.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

const wchar_t kBlock[] = L"JXKudovane";
const int kCommands = 100000;
const char *const kHints[] = {"0|0", "1|0", "0|1", "1|1"};

struct Live {
  size_t blocks, bytes;
  int textures, shaders;
};
Live LiveNow() {
  return {MainAllocator->LiveBlocks(), MainAllocator->LiveBytes(), hostlib::LiveTextures(),
          hostlib::LiveShaders()};
}
void ExpectSame(const Live &now, const Live &before) {
  EXPECT_EQ(now.blocks, before.blocks);
  EXPECT_EQ(now.bytes, before.bytes);
  EXPECT_EQ(now.textures, before.textures);
  EXPECT_EQ(now.shaders, before.shaders);
}

// A folder of the run folder for this process's pictures, removed with the fixture.
class SoakTest : public ::testing::Test {
protected:
  SoakTest()
      : folder("soak-" + std::to_string(platform::Native().ProcessId())),
        sceneElement(L"scene"),
        scene(&sceneElement) {
    hostlib::LogToStderr(false);
    std::filesystem::create_directories(folder);
    sceneElement.SetString(L"sceneGuid", L"{50A40000-0000-0000-0000-000000000001}");
    element = sceneElement.CreateElement(L"pic");
    hostlib::SetCurrentScene(&scene);
  }
  ~SoakTest() override {
    hostlib::SetCurrentScene(nullptr);
    hostlib::LogClear();
    hostlib::LogToStderr(true);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  std::string Path(const char *name) const { return folder + "/" + name; }

  bool WritePng(const char *name, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0xC0);
    return stbi_write_png(Path(name).c_str(), width, height, 4, pixels.data(), width * 4) != 0;
  }
  bool WriteGif(const char *name, uint16_t width, uint16_t height) {
    gifwriter::Image image;
    image.width = width;
    image.height = height;
    image.frames.push_back(gifwriter::SolidFrame(0, 0, width, height, 0));
    image.frames.push_back(gifwriter::SolidFrame(0, 0, width, height, 1));
    return gifwriter::WriteFile(Path(name), gifwriter::Encode(image));
  }

  void Command(const std::string &text) {
    fake.WriteUtf16(kBlock, std::u16string(text.begin(), text.end()));
    source->Tick(0.03f);
  }

  std::string folder;
  FakePlatform fake;
  XElement sceneElement;
  hostlib::StandInScene scene;
  XElement *element = nullptr;
  ImageSource *source = nullptr;
};

TEST_F(SoakTest, HundredThousandCommandsGiveBackEverything) {
  ASSERT_TRUE(WritePng("still.png", 8, 8));
  ASSERT_TRUE(WriteGif("moving.gif", 6, 5));
  // Each command kind in turn: the path field, whether the id is negative, and the natural
  // size it leaves (0 for the empty path, whose command has too few fields and is ignored).
  struct Kind {
    std::string path;
    bool negative;
    float width, height;
  };
  const std::vector<Kind> kinds = {{Path("still.png"), false, 8, 8},
                                   {"cleared", true, 32, 32},
                                   {Path("moving.gif"), false, 6, 5},
                                   {"", false, 0, 0},
                                   {Path("missing.png"), false, 32, 32}};
  const Live beforeSource = LiveNow();

  // The item is shown at 8 by 6 times the picture's size, stored from the start so that the
  // settings tree only changes values.
  element->SetInt(L"cx", 64);
  element->SetInt(L"cy", 48);
  element->SetInt(L"orix", 8);
  element->SetInt(L"oriy", 8);
  XElement *data = element->CreateElement(L"data");
  data->SetInt(L"loadInBackground", 0);
  data->SetString(L"path", String(std::wstring(kinds[0].path.begin(), kinds[0].path.end()).c_str()));
  source = CreateSource(data);
  ASSERT_NE(source, nullptr);
  scene.AddItem(element, source);
  hostlib::LogClear();
  const Live before = LiveNow();

  Vect2 size = source->GetSize();
  std::string path = kinds[0].path;
  for (int i = 0; i < kCommands; ++i) {
    const Kind &kind = kinds[size_t(i) % kinds.size()];
    const std::string hints = kHints[(size_t(i) / kinds.size()) % 4];
    const std::string id = std::to_string(kind.negative ? -(i + 1) : i + 1);
    Command(id + "|" + kind.path + "|" + hints);
    if (kind.width > 0) {
      size = Vect2(kind.width, kind.height);
      path = kind.negative ? "" : kind.path;
    }
    ASSERT_EQ(source->GetSize().x, size.x) << "command " << i;
    ASSERT_EQ(source->GetSize().y, size.y) << "command " << i;
    ASSERT_EQ(data->GetString(L"path", L"").Array(), std::wstring(path.begin(), path.end()))
        << "command " << i;
    ASSERT_EQ(hostlib::LiveTextures(), before.textures) << "command " << i;
    if (i % 1000 == 0)
      hostlib::LogClear();
  }
  EXPECT_EQ(element->GetInt(L"cx"), 8 * element->GetInt(L"orix"));
  EXPECT_EQ(element->GetInt(L"cy"), 6 * element->GetInt(L"oriy"));
  ExpectSame(LiveNow(), before);

  delete source;
  source = nullptr;
  ExpectSame(LiveNow(), beforeSource);
  EXPECT_EQ(fake.liveViews, 0);
}

}  // namespace
