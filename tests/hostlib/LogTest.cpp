// The host's log: the Windows meaning of wide formats, one captured line per call, the file.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/OBSApi.h"
#include "hostlib/HostLib.h"
#include "tests/support/TempFolder.h"

namespace {

// Checks the host's wide formatter and its log through their public functions. Format runs one
// call through a local buffer and returns the text, which a table compares with the result
// expected under Windows rules. The log is shared by the whole process, so a fixture silences
// stderr and clears the lines before a test, then stops file output and clears again after it.
// Lines are read back by index, oldest first, with their kind kept apart from their text. Output
// to a file must be stopped before the file is read.
template <typename... Args>
std::wstring Format(const wchar_t *format, Args... args) {
  wchar_t buffer[512];
  // The capacity counts wide characters, not bytes, and includes the terminator, so a result
  // longer than 511 characters would be cut.
  hostlib::FormatWide(buffer, 512, format, args...);
  return buffer;
}

// The text in got is made while the table is built, so every call has run before the first
// comparison; the name identifies the row when one fails.
struct FormatCase {
  const char *name;
  std::wstring got;
  const wchar_t *expected;
};

TEST(FormatTest, DirectivesHaveTheirWindowsMeaning) {
  // Its address goes to the %n row. A formatter that honoured %n would store 1 here, the count of
  // characters before it.
  int untouched = 7;
  // Narrow integer directives keep the low bits: 65535 is 0xFFFF, which as a signed 16-bit value
  // is -1, and 257 is 0x101, whose low byte is 1. A negative star width means left alignment, so
  // -3 with 7 gives "7" and two spaces. Precision 0 prints nothing for the value 0, which leaves
  // two spaces together after "007".
  const FormatCase cases[] = {
      {"wide %s", Format(L"[%s]", L"直播 text"), L"[直播 text]"},
      {"wide %ls", Format(L"%ls", L"wide"), L"wide"},
      {"8-bit %hs", Format(L"%hs", "narrow"), L"narrow"},
      {"8-bit %hs is UTF-8", Format(L"%hs", u8"直播"), L"直播"},
      {"8-bit %S", Format(L"%S", "narrow"), L"narrow"},
      {"null %s", Format(L"%s", static_cast<const wchar_t *>(nullptr)), L"(null)"},
      {"null %hs", Format(L"%hs", static_cast<const char *>(nullptr)), L"(null)"},
      {"argument holding %s", Format(L"%s", L"%s"), L"%s"},
      {"precision limits text", Format(L"%.3s|%.2hs", L"abcdef", "xyz"), L"abc|xy"},
      {"star precision", Format(L"%.*s", 2, L"abcdef"), L"ab"},
      {"wide %c", Format(L"%c%c", L'直', L'a'), L"直a"},
      {"8-bit %hc and %C", Format(L"%hc%C", 'x', 'y'), L"xy"},
      {"negative %d", Format(L"%d", -5), L"-5"},
      {"int minimum", Format(L"%i", INT_MIN), L"-2147483648"},
      {"negative %u", Format(L"%u", -1), L"4294967295"},
      {"32-bit %lu", Format(L"%lu", 4294967295u), L"4294967295"},
      {"%llu past 32 bits", Format(L"%llu", 4294967296ull), L"4294967296"},
      {"%I64d", Format(L"%I64d", -4294967296ll), L"-4294967296"},
      {"%I64u maximum", Format(L"%I64u", UINT64_MAX), L"18446744073709551615"},
      {"%zu", Format(L"%zu", static_cast<size_t>(123)), L"123"},
      {"%hd wraps", Format(L"%hd", 65535), L"-1"},
      {"%hhu wraps", Format(L"%hhu", 257), L"1"},
      {"hex", Format(L"%x %X %#x %08X", 255, 255, 255, 0xABC), L"ff FF 0xff 00000ABC"},
      {"octal", Format(L"%o %#o", 8, 8), L"10 010"},
      {"width and left", Format(L"%5d|%-5d|%05d", 42, 42, -42), L"   42|42   |-0042"},
      {"star width", Format(L"%*d|%*d", 4, 7, -3, 7), L"   7|7  "},
      {"string width", Format(L"%6s|%-6hs|", L"ab", "cd"), L"    ab|cd    |"},
      {"precision of integers", Format(L"%.3d %.0d %+d % d", 7, 0, 5, 5), L"007  +5  5"},
      {"%f", Format(L"%f %.2f %8.3f", 1.5, 3.14159, -2.0), L"1.500000 3.14   -2.000"},
      {"%g", Format(L"%g %g", 0.0001, 1e20), L"0.0001 1e+20"},
      {"%e", Format(L"%e", 12345.678), L"1.234568e+04"},
      {"%p", Format(L"%p", reinterpret_cast<void *>(static_cast<uintptr_t>(0x1234))), L"0000000000001234"},
      {"percent", Format(L"100%%"), L"100%"},
      {"%n writes nothing", Format(L"a%nb", &untouched), L"ab"},
      {"unknown directive kept", Format(L"%y|%"), L"%y|%"},
  };
  for (const FormatCase &c : cases)
    EXPECT_EQ(c.got, c.expected) << c.name;
  EXPECT_EQ(untouched, 7);
}

// The return value is the number of characters written, not the length the whole text would need:
// six letters into four places give 3.
TEST(FormatTest, OutputIsCutToCapacityAndTerminated) {
  wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(hostlib::FormatWide(buffer, 4, L"%s", L"abcdef"), 3);
  EXPECT_STREQ(buffer, L"abc");
  // The buffer still holds "abc", so the empty text below proves that capacity 1 writes a
  // terminator.
  EXPECT_EQ(hostlib::FormatWide(buffer, 1, L"abc"), 0);
  EXPECT_STREQ(buffer, L"");
}

class LogTest : public ::testing::Test {
protected:
  LogTest() {
    hostlib::LogToStderr(false);
    hostlib::LogClear();
  }
  ~LogTest() override {
    // Also covers a test that an ASSERT ended early, while its file was still receiving lines.
    hostlib::LogToFile(nullptr);
    hostlib::LogToStderr(true);
    hostlib::LogClear();
  }
};

TEST_F(LogTest, EachCallIsOneLineWithItsKind) {
  Log(L"Using %s", L"bitmap image");
  AppWarning(L"ZorbanuBitmapImage::Init: could not create texture '%s'", L"直播.png");
  Log(L"%d%%", 50);

  ASSERT_EQ(hostlib::LogCount(), 3);
  EXPECT_STREQ(hostlib::LogText(0), L"Using bitmap image");
  EXPECT_EQ(hostlib::LogLineKind(0), hostlib::kLogInfo);
  EXPECT_STREQ(hostlib::LogText(1), L"ZorbanuBitmapImage::Init: could not create texture '直播.png'");
  EXPECT_EQ(hostlib::LogLineKind(1), hostlib::kLogWarning);
  EXPECT_STREQ(hostlib::LogText(2), L"50%");
  // Positions outside the log are answered, not forbidden: a null text here and kind -1 below.
  EXPECT_EQ(hostlib::LogText(3), nullptr);
  EXPECT_EQ(hostlib::LogLineKind(-1), -1);

  hostlib::LogClear();
  EXPECT_EQ(hostlib::LogCount(), 0);
}

// Earlier texts stay where they were while more lines are added, until 1000 newer ones
// push the oldest out: a long run keeps a bounded log.
TEST_F(LogTest, KeepsTheLast1000LinesInPlace) {
  Log(L"first");
  const wchar_t *first = hostlib::LogText(0);
  // With "first" these make exactly 1000 lines, the most the log keeps, so nothing has been pushed
  // out yet.
  for (int i = 0; i < 999; ++i)
    Log(L"line %d", i);
  // Compares addresses, not text: a caller may hold the pointer while lines are added, as long as
  // its line is in the log.
  EXPECT_EQ(hostlib::LogText(0), first);
  EXPECT_STREQ(first, L"first");

  Log(L"line %d", 999);
  EXPECT_EQ(hostlib::LogCount(), 1000);
  EXPECT_STREQ(hostlib::LogText(0), L"line 0");
  EXPECT_STREQ(hostlib::LogText(999), L"line 999");
}

TEST_F(LogTest, FileGetsUtf8LinesWithWarningsMarked) {
  TempFolder folder("hostlib-log");
  const std::string path = folder.File("log.txt");
  ASSERT_TRUE(hostlib::LogToFile(path.c_str()));
  Log(L"hello %s", L"直播");
  AppWarning(L"careful");
  // Ends the file output, so that both lines are on disk before the file is read.
  ASSERT_TRUE(hostlib::LogToFile(nullptr));

  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  file.close();
  std::string line;
  std::getline(content, line);
  EXPECT_NE(line.find(u8"hello 直播"), std::string::npos) << line;
  EXPECT_EQ(line.find("warning"), std::string::npos) << line;
  std::getline(content, line);
  EXPECT_NE(line.find("warning"), std::string::npos) << line;
  EXPECT_NE(line.find("careful"), std::string::npos) << line;
  // Two calls gave two lines, with no blank line after them.
  EXPECT_FALSE(std::getline(content, line));
  // The warning mark belongs to the file; the text kept in memory stays as it was logged.
  EXPECT_STREQ(hostlib::LogText(1), L"careful");
}

// The folder does not exist, so opening fails, yet lines are still kept in memory.
TEST_F(LogTest, FileThatCannotBeOpenedIsReported) {
  EXPECT_FALSE(hostlib::LogToFile("hostlib_no_such_folder/log.txt"));
  Log(L"still logged");
  EXPECT_EQ(hostlib::LogCount(), 1);
}

}  // namespace
