// The host library when memory runs out: this program's operator new fails, on demand, for
// blocks from a size up. Every call a plugin makes gives its failure value (no texture, no
// shader, empty text, the default, no element) and leaves what it held as it was; none
// throws. Natively only: under Windows the library's own runtime allocates inside it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "host/OBSApi.h"
#include "hostlib/HostLib.h"
#include "stb_image_write.h"
#include "tests/support/FailingNew.h"
#include "tests/support/TempFolder.h"

namespace {

// Blocks of at least this many bytes fail; none fail at SIZE_MAX.
std::atomic<size_t> failFrom{SIZE_MAX};

}  // namespace

bool AllocationFails(std::size_t size) {
  return size >= failFrom.load(std::memory_order_relaxed);
}

namespace {

// Runs call with blocks from size up failing; whether it let an exception out.
bool ThrowsWhileFailing(size_t size, const std::function<void()> &call) {
  bool threw = false;
  failFrom = size;
  try {
    call();
  } catch (...) {
    threw = true;
  }
  failFrom = SIZE_MAX;
  return threw;
}

std::wstring Long(size_t length) {
  return std::wstring(length, L'x');
}

class HostLowMemoryTest : public ::testing::Test {
protected:
  HostLowMemoryTest() {
    hostlib::LogToStderr(false);
    hostlib::LogClear();
  }
  ~HostLowMemoryTest() override { hostlib::LogToStderr(true); }

  // Whether a line logged holds part.
  static bool Logged(const std::wstring &part) {
    for (int i = 0; i < hostlib::LogCount(); ++i)
      if (std::wstring(hostlib::LogText(i)).find(part) != std::wstring::npos)
        return true;
    return false;
  }

  std::wstring WriteBmp(const std::string &name, int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3, 0x80);
    EXPECT_TRUE(stbi_write_bmp(folder.File(name).c_str(), width, height, 3, pixels.data()));
    return folder.WideFile(name);
  }

  TempFolder folder{"hostlib-low-memory"};
};

TEST_F(HostLowMemoryTest, TexturesThatDoNotFitAreNoTexturesAndSayWhy) {
  const std::vector<uint8_t> pixels(1024 * 1024 * 4, 0x40);
  const std::wstring bmp = WriteBmp("big.bmp", 1024, 512);  // 1.5 MB
  const int live = hostlib::LiveTextures();
  Texture *fromPixels = nullptr;
  Texture *fromFile = nullptr;
  Texture *fromFileDecoded = nullptr;
  // The pixels' copy fails; then the file's bytes; then (stb's own blocks come from malloc)
  // the decoded pixels' copy.
  EXPECT_FALSE(ThrowsWhileFailing(1 << 20, [&] {
    fromPixels = GS->CreateTexture(1024, 1024, GS_RGBA, pixels.data(), false, true);
    fromFile = GS->CreateTextureFromFile(bmp.c_str(), true);
  }));
  EXPECT_FALSE(ThrowsWhileFailing(1600 << 10,
                                  [&] { fromFileDecoded = GS->CreateTextureFromFile(bmp.c_str(), true); }));
  EXPECT_EQ(fromPixels, nullptr);
  EXPECT_EQ(fromFile, nullptr);
  EXPECT_EQ(fromFileDecoded, nullptr);
  EXPECT_EQ(hostlib::LiveTextures(), live);
  EXPECT_TRUE(Logged(L"GS: out of memory for a texture of 1024 by 1024 pixels"));
  EXPECT_TRUE(Logged(L"GS: out of memory reading '" + bmp + L"'"));
  EXPECT_TRUE(Logged(L"GS: out of memory for a texture of 1024 by 512 pixels"));

  // With memory back the same calls work.
  Texture *texture = GS->CreateTextureFromFile(bmp.c_str(), true);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 1024u);
  texture->Release();
}

TEST_F(HostLowMemoryTest, ShaderFileThatCannotBeReadGivesNoShader) {
  Shader *shader = nullptr;
  EXPECT_FALSE(ThrowsWhileFailing(
      16, [&] { shader = GS->CreatePixelShaderFromFile(L"shaders\\ColorKey_RGB.pShader"); }));
  EXPECT_EQ(shader, nullptr);
}

TEST_F(HostLowMemoryTest, TextThatCannotBeCopiedIsEmpty) {
  const std::wstring text = Long(1000);
  const String kept(text.c_str());
  const std::string utf8Text(999, 'y');
  String copied, assigned(L"before"), fromUtf8;
  char *utf8 = reinterpret_cast<char *>(1);
  EXPECT_FALSE(ThrowsWhileFailing(1000, [&] {
    String made(text.c_str());
    copied = made;
    String copy(kept);
    assigned = copy.Array();
    fromUtf8 = String(utf8Text.c_str());
    utf8 = kept.CreateUTF8String();
  }));
  EXPECT_TRUE(copied.IsEmpty());
  EXPECT_TRUE(assigned.IsEmpty());
  EXPECT_EQ(assigned.Array()[0], L'\0');
  EXPECT_TRUE(fromUtf8.IsEmpty());
  EXPECT_EQ(utf8, nullptr);
  EXPECT_EQ(kept.Length(), 1000u) << "the text copied from stays";
}

TEST_F(HostLowMemoryTest, SettingsKeepWhatTheyHeldAndGettersGiveTheirDefaults) {
  XElement root(L"root");
  root.SetString(L"path", L"old");
  root.SetInt(L"n", 7);
  XElement *kept = root.CreateElement(L"kept");
  const std::wstring longName = Long(500);
  const std::wstring longText = Long(300);
  XElement *made = reinterpret_cast<XElement *>(1);
  String read;
  EXPECT_FALSE(ThrowsWhileFailing(400, [&] {
    root.SetString(L"path", longText.c_str());  // the new text cannot be made
    root.SetString(longName.c_str(), L"v");     // nor the new name
    root.SetInt(longName.c_str(), 1);
    read = root.GetString(longName.c_str(), L"default");
    made = root.CreateElement(longName.c_str());
    if (root.GetElement(longName.c_str()) != nullptr)
      made = nullptr;
  }));
  EXPECT_EQ(std::wstring(root.GetString(L"path").Array()), L"old");
  EXPECT_EQ(root.GetInt(L"n"), 7);
  EXPECT_FALSE(root.HasItem(longName.c_str()));
  EXPECT_EQ(root.NumItems(), 2u);
  EXPECT_EQ(std::wstring(read.Array()), L"default");
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(root.NumElements(), 1u);
  EXPECT_EQ(root.GetElement(L"kept"), kept);
  // With memory back the tree takes the same calls.
  root.SetString(longName.c_str(), L"v");
  EXPECT_EQ(std::wstring(root.GetString(longName.c_str()).Array()), L"v");
  EXPECT_NE(root.CreateElement(longName.c_str()), nullptr);
}

TEST_F(HostLowMemoryTest, LogLinesAndRegistrationsThatDoNotFitAreDropped) {
  const int lines = hostlib::LogCount();
  const int classes = hostlib::SourceClassCount();
  const std::wstring text = Long(2000);
  EXPECT_FALSE(ThrowsWhileFailing(1000, [&] {
    Log(L"%s", text.c_str());
    AppWarning(L"%s", text.c_str());
    API->RegisterImageSourceClass(text.c_str(), L"Display", nullptr, nullptr);
  }));
  EXPECT_EQ(hostlib::LogCount(), lines);
  EXPECT_EQ(hostlib::SourceClassCount(), classes);
}

}  // namespace
