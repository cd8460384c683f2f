// The real backend's file information: what the file watch compares between two checks,
// and whether a file can be opened now.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

TEST(FileInfo, MissingFileCannotBeOpened) {
  TempFolder folder("file-open-missing");
  EXPECT_FALSE(platform::Native().CanOpenForReading(Wide(folder.Path() / "missing.png").c_str()));
}

#ifdef _WIN32
// A writer that shares nothing holds the file: it cannot be opened until the writer closes
// it, though its size and time stay as they were.
TEST(FileInfo, FileHeldByAWriterThatSharesNothingOpensOnceReleased) {
  TempFolder folder("file-open-held");
  const std::wstring file = Wide(folder.Path() / "picture.png");
  std::ofstream(folder.Path() / "picture.png", std::ios::binary) << "complete";
  ASSERT_TRUE(platform::Native().CanOpenForReading(file.c_str()));

  HANDLE writer =
      CreateFileW(file.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  platform::FileInfo held = {};
  ASSERT_TRUE(platform::Native().GetFileInfo(file.c_str(), &held));
  EXPECT_FALSE(platform::Native().CanOpenForReading(file.c_str()));
  CloseHandle(writer);

  platform::FileInfo released = {};
  ASSERT_TRUE(platform::Native().GetFileInfo(file.c_str(), &released));
  EXPECT_EQ(released.size, held.size);
  EXPECT_EQ(released.lastWriteTime, held.lastWriteTime);
  EXPECT_TRUE(platform::Native().CanOpenForReading(file.c_str()));
}
#else
// The exit code of check run in a child process of an ordinary user: root opens any file
// whatever its mode, so as root the child drops to nobody. 0 when check held, 1 when it did
// not, 2 when the user could not be dropped.
int AsOrdinaryUser(bool (*check)(const std::wstring &), const std::wstring &path) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(2);
    _exit(check(path) ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

bool Opens(const std::wstring &path) {
  return platform::Native().CanOpenForReading(path.c_str());
}

// A file another user may not read cannot be opened, and opens once made readable, its
// size and time unchanged.
TEST(FileInfo, FileMadeReadableLaterOpensThen) {
  TempFolder folder("file-open-mode");
  const std::filesystem::path file = folder.Path() / "picture.png";
  std::ofstream(file, std::ios::binary) << "complete";
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);

  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  platform::FileInfo unreadable = {};
  ASSERT_TRUE(platform::Native().GetFileInfo(Wide(file).c_str(), &unreadable));
  EXPECT_EQ(AsOrdinaryUser(Opens, Wide(file)), 1);

  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  platform::FileInfo readable = {};
  ASSERT_TRUE(platform::Native().GetFileInfo(Wide(file).c_str(), &readable));
  EXPECT_EQ(readable.size, unreadable.size);
  EXPECT_EQ(AsOrdinaryUser(Opens, Wide(file)), 0);
}
#endif

}  // namespace
