// A path spelled with backslashes names the file the host's reader opens: the whole-file
// read on any thread and the file look-ups read it alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Platform.h"
#include "tests/support/TempFolder.h"

namespace {

enum class Spelling { kAsMade, kBackslashes, kMixed };

struct SpellingCase {
  const char *name;
  Spelling spelling;
};
void PrintTo(const SpellingCase &c, std::ostream *out) {
  *out << c.name;
}

// path with its separators written as the case spells them.
std::wstring Spelled(std::wstring path, Spelling spelling) {
  bool back = spelling == Spelling::kBackslashes;
  for (wchar_t &c : path) {
    if (c != L'/' && c != L'\\')
      continue;
    if (spelling == Spelling::kMixed)
      back = !back;
    if (spelling != Spelling::kAsMade)
      c = back ? L'\\' : L'/';
  }
  return path;
}

class ReadFileSpellingTest : public testing::TestWithParam<SpellingCase> {
protected:
  TempFolder folder{"platform-read-file"};
};

TEST_P(ReadFileSpellingTest, ReadsAndFindsTheFile) {
  const std::vector<uint8_t> written{'k', 'u', 0, 'd', 0xFF};
  {
    std::ofstream out(folder.File("bytes.bin"), std::ios::binary);
    out.write(reinterpret_cast<const char *>(written.data()), std::streamsize(written.size()));
  }
  const std::wstring path = Spelled(folder.WideFile("bytes.bin"), GetParam().spelling);

  std::vector<uint8_t> bytes;
  bool tooLarge = true;
  EXPECT_TRUE(platform::ReadRegularFile(path.c_str(), 1024, &bytes, &tooLarge));
  EXPECT_EQ(bytes, written);
  EXPECT_FALSE(tooLarge);
  platform::FileInfo info = {};
  EXPECT_TRUE(platform::Native().GetFileInfo(path.c_str(), &info));
  EXPECT_EQ(info.size, written.size());
  EXPECT_TRUE(platform::Native().CanOpenForReading(path.c_str()));
  // Too large for maxSize, spelled the same way: found, and refused as too large.
  EXPECT_FALSE(platform::ReadRegularFile(path.c_str(), 2, &bytes, &tooLarge));
  EXPECT_TRUE(tooLarge);
  EXPECT_TRUE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Spellings, ReadFileSpellingTest,
                         testing::Values(SpellingCase{"AsMade", Spelling::kAsMade},
                                         SpellingCase{"Backslashes", Spelling::kBackslashes},
                                         SpellingCase{"MixedSeparators", Spelling::kMixed}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
