// Every image of libnsgif's own test folders through the loader: each load ends with a
// texture, and a release gives back everything it took.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostlib/HostLib.h"
#include "image/ZorbanuBitmapImage.h"

namespace {

class GifCorpusTest : public ::testing::TestWithParam<const char *> {
protected:
  void SetUp() override { hostlib::LogToStderr(false); }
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
    loader.SetPath(String(file.wstring().c_str()));
    const size_t startBytes = MainAllocator->LiveBytes();
    loader.Init();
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

INSTANTIATE_TEST_SUITE_P(Nsgif, GifCorpusTest, ::testing::Values("test/data", "test/ns-afl-gif"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.index == 0 ? "Data" : "AflCases");
                         });

}  // namespace
