// What the controller writes into the command block and reads from the notification block,
// and the UTF-8/UTF-16 conversion at that boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/FakePlatform.h"
#include "tools/controller/Blocks.h"
#include "tools/controller/Session.h"
#include "tools/controller/Text.h"

namespace {

// The text a poller copies from view: up to the first zero unit.
std::u16string TextIn(const std::vector<char16_t> &view) {
  return tool::ReadNotification(view.data(), view.size());
}

TEST(CommandWrite, APollerNeverSeesAPartialCommand) {
  const struct {
    std::u16string before, command;
  } cases[] = {
      {u"7|C:\\pics\\a-long-name.gif|1|1", u"8|b.png|0|0"},
      {u"8|b.png|0|0", u"9|C:\\pics\\a-longer-name.gif|1|1"},
      {u"", u"5|a.gif|0|0"},
      {u"12|x|0|0", u"-"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(tool::Utf16ToUtf8(c.command));
    std::vector<char16_t> view(64, u'\0');
    std::copy(c.before.begin(), c.before.end(), view.begin());
    // Whatever store a poller reads after, it finds the old text, nothing, or the new command.
    for (const tool::UnitStore &store : tool::CommandStores(c.command)) {
      view[store.index] = store.unit;
      const std::u16string seen = TextIn(view);
      EXPECT_TRUE(seen.empty() || seen == c.before || seen == c.command) << tool::Utf16ToUtf8(seen);
    }
    EXPECT_TRUE(TextIn(view) == c.command);

    std::vector<char16_t> written(64, u'x');
    tool::WriteCommand(written.data(), c.command);
    EXPECT_TRUE(TextIn(written) == c.command);
  }
}

TEST(CommandWrite, TextMustFitTheBlock) {
  std::u16string command;
  std::string error;
  EXPECT_TRUE(tool::CheckCommandText(std::string(tool::kLongestCommand, '7'), &command, &error)) << error;
  EXPECT_EQ(command.size(), tool::kLongestCommand);
  // A character outside the BMP takes two units.
  EXPECT_FALSE(tool::CheckCommandText(std::string(tool::kLongestCommand - 1, '7') + "\xF0\x9F\x98\x80",
                                      &command, &error));
  EXPECT_EQ(error, "the command has 4096 UTF-16 characters; the block holds 4095");
  EXPECT_FALSE(tool::CheckCommandText(std::string("1|a\0b|0|0", 9), &command, &error));
  EXPECT_EQ(error, "the command holds a zero character");
}

TEST(Notification, ReadsUpToTheFirstZeroWithinTheBlock) {
  const char16_t full[] = {u'3', u'|', u'a', u'|', u'b'};
  EXPECT_TRUE(tool::ReadNotification(full, 5) == u"3|a|b");
  EXPECT_TRUE(tool::ReadNotification(full, 3) == u"3|a");
  const char16_t cut[] = {u'3', u'\0', u'x'};
  EXPECT_TRUE(tool::ReadNotification(cut, 3) == u"3");
}

TEST(Notification, DescribesTheIdentifiersItNames) {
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
    const std::string line = tool::DescribeNotification(c.text);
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
    EXPECT_EQ(tool::Utf8ToUtf16(c.utf8, &out), c.valid);
    if (c.valid) {
      EXPECT_TRUE(out == c.utf16);
      EXPECT_EQ(tool::Utf16ToUtf8(out), c.utf8);
    }
  }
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
    fake.WriteUtf16(L"JXKudovane", u"7|C:\\pics\\a-long-name.gif|1|1");
    fake.failCreateBlock = c.failCreate;
    fake.failMapView = c.failMap;
    tool::Options options;
    options.mode = tool::Mode::Send;
    options.text = "8|\xC3\xA4.png|0|0";
    options.holdSeconds = 0;
    tool::Console console;
    EXPECT_EQ(tool::RunSend(options, console), c.exitCode);
    EXPECT_EQ(fake.liveViews, 0);
    EXPECT_EQ(fake.FindBlock(L"JXKudovane")->openHandles, 0);
    if (c.exitCode == tool::kExitDone) {
      const auto &bytes = fake.FindBlock(L"JXKudovane")->bytes;
      std::vector<char16_t> units(bytes.size() / 2);
      std::memcpy(units.data(), bytes.data(), bytes.size());
      EXPECT_TRUE(TextIn(units) == u"8|\u00e4.png|0|0");
    }
  }
}

}  // namespace
