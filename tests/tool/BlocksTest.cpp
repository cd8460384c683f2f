// What the controller checks of a command and prints of a notification, the UTF-8/UTF-16
// conversion at that boundary, and its send through the library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controlkit/CommandText.h"
#include "controlkit/Notification.h"
#include "tests/support/FakePlatform.h"
#include "tools/controller/Blocks.h"
#include "tools/controller/Session.h"
#include "tools/controller/Text.h"

namespace {

// The text a poller copies from view: up to the first zero unit.
std::u16string TextIn(const std::vector<char16_t> &view) {
  return controlkit::ReadText(view.data(), view.size());
}

// Runs one command past each side of the length limit and one with a zero character in it.
TEST(CommandWrite, TextMustFitTheBlock) {
  std::u16string command;
  std::string error;
  // 4095 units take 8190 bytes, which leaves one unit of an 8192-byte block for the zero that ends
  // the text.
  EXPECT_TRUE(tool::CheckCommandText(std::string(4095, '7'), &command, &error)) << error;
  EXPECT_EQ(command.size(), 4095u);
  // A character outside the BMP takes two units.
  EXPECT_FALSE(tool::CheckCommandText(std::string(4094, '7') + "\xF0\x9F\x98\x80", &command, &error));
  // 4094 digits and one surrogate pair make 4096 units. Counting characters would give 4095 and
  // let the command through, and counting bytes would give 4098.
  EXPECT_EQ(error, "the command has 4096 UTF-16 characters; the block holds 4095");
  // The length of 9 is needed because a std::string made from the bare literal would end at the
  // zero, after "1|a".
  EXPECT_FALSE(tool::CheckCommandText(std::string("1|a\0b|0|0", 9), &command, &error));
  EXPECT_EQ(error, "the command holds a zero character");
}

TEST(Notification, DescribesTheIdentifiersItNames) {
  // A good text is 3 and two filled fields. The other rows each break one part of that: no text,
  // another first field, a field too few or too many, an empty scene, an empty source.
  const struct {
    std::u16string text;
    std::string line;
  } cases[] = {
      {u"3|{S}|{X}", "notified: scene {S} source {X}"},
      {u"3|\u63a7|x", "notified: scene \xE6\x8E\xA7 source x"},
      {u"", "notified with unexpected text \"\" (expected 3|SCENE|SOURCE)"},
      {u"4|{S}|{X}", "notified with unexpected text \"4|{S}|{X}\""},
      {u"3|{S}", "notified with unexpected text \"3|{S}\""},
      {u"3|{S}|{X}|y", "notified with unexpected text \"3|{S}|{X}|y\""},
      {u"3||{X}", "notified with unexpected text \"3||{X}\""},
      {u"3|{S}|", "notified with unexpected text \"3|{S}|\""},
  };
  for (const auto &c : cases) {
    const std::string line = tool::DescribeNotification(controlkit::ParseNotification(c.text));
    // rfind from position 0 can match only at the start, so each row gives a prefix. The row for
    // the empty text also spells out the hint that follows; the later rows stop before it.
    EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
  }
}

TEST(Text, ConvertsUtf8ToUtf16AndRejectsMalformedInput) {
  const struct {
    std::string utf8;
    bool valid;
    std::u16string utf16;
  } cases[] = {
      {"C:\\a.gif", true, u"C:\\a.gif"},
      {"\xC3\xA4", true, u"\u00e4"},
      {"\xE6\x8E\xA7", true, u"\u63a7"},
      {"\xF0\x9F\x98\x80", true, u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
      {"\xFF", false, u""},
      {"\x80", false, u""},
      {"\xE6\x8E", false, u""},  // cut short
      {"\xE6\x8E"
       "a",
       false, u""},                      // continuation missing
      {"\xC0\xAF", false, u""},          // overlong '/'
      {"\xE0\x80\xAF", false, u""},      // overlong '/'
      {"\xED\xA0\x80", false, u""},      // a surrogate coded as a character
      {"\xF4\x90\x80\x80", false, u""},  // above U+10FFFF
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.utf8);
    std::u16string out;
    // For a malformed row only the result is checked, not what out holds afterwards.
    EXPECT_EQ(tool::Utf8ToUtf16(c.utf8, &out), c.valid);
    if (c.valid) {
      EXPECT_TRUE(out == c.utf16);
      EXPECT_EQ(tool::Utf16ToUtf8(out), c.utf8);
    }
  }
  // A high surrogate with no low one after it becomes U+FFFD, and the "a" behind it must survive
  // instead of being taken as the second half of the pair.
  EXPECT_EQ(tool::Utf16ToUtf8(std::u16string(1, char16_t(0xD83D)) + u"a"),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(tool::Utf16ToUtf8(std::u16string(1, char16_t(0xDE00))), "\xEF\xBF\xBD");
}

// Send through the fake platform: the block gets the command and is released on every path.
TEST(Send, WritesTheBlockAndReleasesIt) {
  const struct {
    bool failCreate, failMap;
    int exitCode;
  } cases[] = {
      {false, false, tool::kExitDone}, {true, false, tool::kExitFailed}, {false, true, tool::kExitFailed}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.failCreate ? "create fails" : c.failMap ? "map fails" : "works");
    FakePlatform fake;
    // The old text has 29 units and the new one 11, so without a zero written after the new text
    // the old tail would be read along with it.
    fake.WriteUtf16(L"JXKudovane", u"7|C:\\pics\\a-long-name.gif|1|1");
    fake.failCreateBlock = c.failCreate;
    fake.failMapView = c.failMap;
    tool::Options options;
    options.mode = tool::Mode::Send;
    options.text = "8|\xC3\xA4.png|0|0";
    options.holdSeconds = 0;
    tool::Console console;
    EXPECT_EQ(tool::RunSend(options, console), c.exitCode);
    // Checked in all three cases, so a failed mapping must still close the handle that was opened
    // before it.
    EXPECT_EQ(fake.liveViews, 0);
    EXPECT_EQ(fake.FindBlock(L"JXKudovane")->openHandles, 0);
    if (c.exitCode == tool::kExitDone) {
      const auto &bytes = fake.FindBlock(L"JXKudovane")->bytes;
      // Each unit is two bytes, low byte first on the platforms in use. The memcpy fills units
      // exactly only while the block's size is even.
      std::vector<char16_t> units(bytes.size() / 2);
      std::memcpy(units.data(), bytes.data(), bytes.size());
      EXPECT_TRUE(TextIn(units) == u"8|\u00e4.png|0|0");
    }
  }
}

}  // namespace
