// Host file reading: paths relative to the current folder, backslashes as separators.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/OBSApi.h"
#include "platform/Platform.h"

namespace {

class FileTest : public ::testing::Test {
protected:
  FileTest() {
    std::filesystem::create_directories(folder);
    FILE *file = std::fopen((folder + "/five.txt").c_str(), "wb");
    std::fwrite("12345", 1, 5, file);
    std::fclose(file);
  }
  ~FileTest() override { std::filesystem::remove_all(folder); }

  // A path in the folder, as the host is given it.
  std::wstring Path(const std::wstring &name) const {
    return std::wstring(folder.begin(), folder.end()) + name;
  }

  // Relative to the run folder, and this process's own: the cases run side by side.
  const std::string folder = "hostlib_test_files-" + std::to_string(platform::Native().ProcessId());
};

TEST_F(FileTest, ReadsAnExistingFileBySlashOrBackslashPath) {
  for (const std::wstring &path : {Path(L"/five.txt"), Path(L"\\five.txt")}) {
    XFile file;
    ASSERT_TRUE(file.Open(path.c_str(), XFILE_READ, XFILE_OPENEXISTING));
    EXPECT_EQ(file.GetFileSize(), 5u);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8), 5u);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_EQ(file.Read(buffer, 8), 0u);
    file.Close();
    EXPECT_EQ(file.GetFileSize(), 0u);
    EXPECT_EQ(file.Read(buffer, 8), 0u);
  }
}

TEST_F(FileTest, OpenFailsForMissingFilesFoldersAndOtherModes) {
  XFile file;
  EXPECT_FALSE(file.Open(Path(L"/missing.txt").c_str(), XFILE_READ, XFILE_OPENEXISTING));
  EXPECT_FALSE(file.Open(Path(L"").c_str(), XFILE_READ, XFILE_OPENEXISTING));
  EXPECT_FALSE(file.Open(L"", XFILE_READ, XFILE_OPENEXISTING));
  EXPECT_FALSE(file.Open(nullptr, XFILE_READ, XFILE_OPENEXISTING));
  EXPECT_FALSE(file.Open(Path(L"/five.txt").c_str(), XFILE_WRITE, XFILE_CREATEALWAYS));
  EXPECT_FALSE(file.Open(Path(L"/five.txt").c_str(), XFILE_READ, XFILE_CREATENEW));
  EXPECT_EQ(file.GetFileSize(), 0u);
}

}  // namespace
