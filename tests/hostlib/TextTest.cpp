// Host text, its UTF-8 copies, the allocator's accounting and path extensions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/OBSApi.h"

namespace {

// Covers String's conversions, copying and comparison, the live counters of MainAllocator, and
// GetPathExtension. UTF-8 copies come from the host allocator and must go back through Free, which
// Utf8Copy does at the end of its scope. The counters cover the whole process, so the allocator
// test compares against a reading taken at its start and not against fixed numbers.
const wchar_t kClassName[] = L"QuendrixZorbanu直播Kudovane源插件";
const char kClassNameUtf8[] = u8"QuendrixZorbanu直播Kudovane源插件";

// Frees a UTF-8 copy through the host allocator when it goes out of scope.
struct Utf8Copy {
  explicit Utf8Copy(const String &text) : bytes(text.CreateUTF8String()) {}
  ~Utf8Copy() { Free(bytes); }
  char *bytes;
};

// UTF-8 text for failure messages.
std::string Narrow(const wchar_t *text) {
  // The temporary copy lives until the returned string has been built from its bytes, and is freed
  // after that.
  return Utf8Copy(String(text)).bytes;
}

TEST(StringTest, ChineseTextSurvivesWideAndUtf8RoundTrips) {
  const String wide(kClassName);
  EXPECT_EQ(std::wstring(wide.Array()), kClassName);

  Utf8Copy utf8(wide);
  ASSERT_NE(utf8.bytes, nullptr);
  EXPECT_STREQ(utf8.bytes, kClassNameUtf8);

  const String back(utf8.bytes);
  EXPECT_EQ(std::wstring(back.Array()), kClassName);
  EXPECT_EQ(back.Length(), wide.Length());
}

// Outside the Basic Multilingual Plane: a surrogate pair on Windows, one unit elsewhere.
TEST(StringTest, CharacterBeyondBmpSurvivesRoundTrip) {
  const char utf8[] = u8"a\U0001F600b";
  const String text(utf8);
  EXPECT_EQ(text.Length(), sizeof(wchar_t) == 2 ? 4u : 3u);
  Utf8Copy copy(text);
  EXPECT_STREQ(copy.bytes, utf8);
}

TEST(StringTest, MalformedUtf8BecomesReplacementCharacters) {
  // 0xC3 opens a two-byte sequence, but "(" cannot continue it, so 0xC3 alone is replaced and "("
  // is kept. 0xFF never occurs in UTF-8.
  const String text("a\xC3(\xFF");
  EXPECT_EQ(std::wstring(text.Array()), L"a\uFFFD(\uFFFD");
}

TEST(StringTest, CopyAssignAndEmpty) {
  String empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_STREQ(empty.Array(), L"");
  // The casts choose between the wide and 8-bit constructors; a bare nullptr would fit both.
  EXPECT_TRUE(String(static_cast<const wchar_t *>(nullptr)).IsEmpty());
  EXPECT_TRUE(String(static_cast<const char *>(nullptr)).IsEmpty());

  String text(L"abc");
  String copy(text);
  text = L"changed";
  EXPECT_STREQ(copy.Array(), L"abc");
  copy = text;
  EXPECT_STREQ(copy.Array(), L"changed");

  // Assigning a string its own text keeps the text.
  copy = copy.Array() + 2;
  EXPECT_STREQ(copy.Array(), L"anged");
  copy = copy;
  EXPECT_STREQ(copy.Array(), L"anged");
}

// CompareI returns true for equal texts, unlike comparisons that return 0. A shorter text is tried
// on both sides, so matching a prefix is not enough.
TEST(StringTest, CompareIIgnoresCaseOfAsciiAndLatinLetters) {
  struct Case {
    const wchar_t *a, *b;
    bool equal;
  };
  const Case cases[] = {
      {L"gif", L"GIF", true},   {L"GiF", L"gIf", true},   {L"gif", L"gifx", false},
      {L"gifx", L"gif", false}, {L"", L"", true},         {L"ÉCOLE", L"école", true},
      {L"ŁÓDŹ", L"łódź", true}, {L"直播", L"直播", true}, {L"直播", L"直插", false},
      {L"a", L"b", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(String(c.a).CompareI(c.b), c.equal) << Narrow(c.a) << " / " << Narrow(c.b);
  EXPECT_TRUE(String().CompareI(nullptr));
}

TEST(AllocTest, BlocksAndBytesGoBackToTheStart) {
  const size_t blocks = MainAllocator->LiveBlocks(), bytes = MainAllocator->LiveBytes();
  void *a = Allocate(100);
  void *b = Allocate(4096);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::memset(b, 0xAB, 4096);
  EXPECT_EQ(MainAllocator->LiveBlocks(), blocks + 2);
  // 100 + 4096 = 4196: the sizes asked for are counted, without any overhead.
  EXPECT_EQ(MainAllocator->LiveBytes(), bytes + 4196);

  // The temporary String is gone by the next statement, so just its UTF-8 copy adds a block. The
  // byte count includes the terminator, as sizeof does.
  char *utf8 = String(kClassName).CreateUTF8String();
  EXPECT_EQ(MainAllocator->LiveBlocks(), blocks + 3);
  EXPECT_EQ(MainAllocator->LiveBytes(), bytes + 4196 + sizeof(kClassNameUtf8));

  // Blocks go back in a different order from the one they were taken in, and freeing null changes
  // nothing.
  Free(a);
  Free(utf8);
  Free(b);
  Free(nullptr);
  EXPECT_EQ(MainAllocator->LiveBlocks(), blocks);
  EXPECT_EQ(MainAllocator->LiveBytes(), bytes);
}

TEST(AllocTest, ImpossibleSizeGivesNoBlock) {
  // Adding even one byte to this size would wrap to 0, so it has to be refused before any such
  // sum.
  EXPECT_EQ(Allocate(SIZE_MAX), nullptr);
}

TEST(PathExtensionTest, TextAfterTheLastDotOfTheLastComponent) {
  struct Case {
    const wchar_t *path, *extension;
  };
  // Both slashes end a component, so the dot in "dir.x" belongs to the folder and "name" has no
  // extension. The case of the extension is kept.
  const Case cases[] = {
      {L"a.GIF", L"GIF"},   {L"a.gifx", L"gifx"},  {L"pictures/a.b.png", L"png"},
      {L"dir.x/name", L""}, {L"dir.x\\name", L""}, {L"C:\\pics.d\\直播.JPG", L"JPG"},
      {L"name", L""},       {L"name.", L""},       {L"", L""},
  };
  for (const Case &c : cases)
    EXPECT_STREQ(GetPathExtension(c.path).Array(), c.extension) << Narrow(c.path);
  EXPECT_TRUE(GetPathExtension(nullptr).IsEmpty());
}

}  // namespace
