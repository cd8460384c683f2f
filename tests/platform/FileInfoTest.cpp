// The real backend's file information: what the file watch compares between two checks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Platform.h"
#include "tests/support/TempFolder.h"

namespace {

std::wstring Wide(const std::filesystem::path &path) {
  return path.wstring();
}

TEST(FileInfo, FileSizeAndWriteTimeFollowItsWrites) {
  TempFolder folder("file-info");
  const std::filesystem::path file = folder.Path() / "picture.png";
  std::ofstream(file, std::ios::binary) << "half";
  std::filesystem::last_write_time(file,
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));

  platform::FileInfo before = {}, after = {};
  ASSERT_TRUE(platform::Native().GetFileInfo(Wide(file).c_str(), &before));
  EXPECT_EQ(before.size, 4u);
  EXPECT_TRUE(before.regularFile);

  std::ofstream(file, std::ios::binary | std::ios::app) << " and the rest";
  ASSERT_TRUE(platform::Native().GetFileInfo(Wide(file).c_str(), &after));
  EXPECT_EQ(after.size, 17u);
  EXPECT_NE(after.lastWriteTime, before.lastWriteTime);
}

TEST(FileInfo, MissingPathFolderAndDevice) {
  TempFolder folder("file-info-kinds");
  platform::FileInfo info = {};
  EXPECT_FALSE(platform::Native().GetFileInfo(Wide(folder.Path() / "missing.png").c_str(), &info));

  ASSERT_TRUE(platform::Native().GetFileInfo(Wide(folder.Path()).c_str(), &info));
  EXPECT_FALSE(info.regularFile);

#ifdef _WIN32
  const wchar_t device[] = L"NUL";
#else
  const wchar_t device[] = L"/dev/null";
#endif
  ASSERT_TRUE(platform::Native().GetFileInfo(device, &info));
  EXPECT_FALSE(info.regularFile);
}

}  // namespace
