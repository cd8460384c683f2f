// Every image of libnsgif's own test folders through the loader: each load ends with a
// texture, playing holds no more than the load, and a release gives back everything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostlib/HostLib.h"
#include "image/ZorbanuBitmapImage.h"

namespace {

class GifCorpusTest : public ::testing::TestWithParam<const char *> {
protected:
  void SetUp() override {
    hostlib::LogToStderr(false);
    hostlib::LogClear();
  }
  void TearDown() override { hostlib::LogToStderr(true); }
};

TEST_P(GifCorpusTest, EveryFileEndsWithATextureAndIsGivenBackOnRelease) {
  const std::filesystem::path folder = std::filesystem::path(KUDOVANE_NSGIF_DIR) / GetParam();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    GTEST_SKIP() << "no libnsgif test folder " << folder.string();

  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file())
      files.push_back(entry.path());
  ASSERT_FALSE(files.empty());

  ZorbanuBitmapImage loader;
  const int startTextures = hostlib::LiveTextures();
  for (const std::filesystem::path &file : files) {
    SCOPED_TRACE(file.filename().string());
    const size_t startBytes = MainAllocator->LiveBytes();
    loader.Load(String(file.wstring().c_str()), LoadOptions());
    EXPECT_NE(loader.GetTexture(), nullptr);
    // Every file is read and decoded, not just shown as missing.
    for (int i = 0; i < hostlib::LogCount(); ++i)
      EXPECT_EQ(std::wstring(hostlib::LogText(i)).find(L"could not open gif file"), std::wstring::npos);
    loader.Release();
    EXPECT_EQ(MainAllocator->LiveBytes(), startBytes);
    EXPECT_EQ(hostlib::LiveTextures(), startTextures);
    hostlib::LogClear();
  }
}

// Played for a few seconds of frame time, in short ticks and a long one, each file holds no
// more than its load did, and gives everything back on release.
TEST_P(GifCorpusTest, EveryFilePlaysHoldingWhatItsLoadHeld) {
  const std::filesystem::path folder = std::filesystem::path(KUDOVANE_NSGIF_DIR) / GetParam();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    GTEST_SKIP() << "no libnsgif test folder " << folder.string();

  ZorbanuBitmapImage loader;
  LoadOptions playing;
  playing.playAnimation = true;
  const int startTextures = hostlib::LiveTextures();
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file())
      continue;
    SCOPED_TRACE(entry.path().filename().string());
    const size_t startBytes = MainAllocator->LiveBytes();
    loader.Load(String(entry.path().wstring().c_str()), playing);
    const size_t loadedBytes = MainAllocator->LiveBytes();
    for (int tick = 0; tick < 40; ++tick) {
      loader.Advance(tick == 20 ? 30.0f : 0.05f);
      ASSERT_NE(loader.GetTexture(), nullptr);
      ASSERT_EQ(MainAllocator->LiveBytes(), loadedBytes);
      ASSERT_EQ(hostlib::LiveTextures(), startTextures + 1);
    }
    loader.Release();
    EXPECT_EQ(MainAllocator->LiveBytes(), startBytes);
    EXPECT_EQ(hostlib::LiveTextures(), startTextures);
    hostlib::LogClear();
  }
}

INSTANTIATE_TEST_SUITE_P(Nsgif, GifCorpusTest, ::testing::Values("test/data", "test/ns-afl-gif"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.index == 0 ? "Data" : "AflCases");
                         });

}  // namespace
