// Controller scripts: the actions of good lines, and the file:line message of bad ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/controller/Script.h"

namespace {

using tool::ScriptAction;

// Parses line as a whole script, which must give exactly one action.
void ParseOneLine(const std::string &line, std::vector<ScriptAction> *actions) {
  std::string error;
  // The newline ends the line as in a file, so what is tested is the line alone, with the number
  // 1.
  ASSERT_TRUE(tool::ParseScript(line + "\n", "s.txt", actions, &error)) << error;
  ASSERT_EQ(actions->size(), 1u);
}

// Fields that a kind of line does not use must keep their defaults: a wait has no text or command,
// and a send has 0 seconds.
TEST(Script, ReadsEachKindOfLine) {
  // Blanks around a number or after quit are dropped, while those in a send belong to its command.
  // A # starts a comment only at the start of a line, so the one inside a command stays.
  const struct {
    std::string line;
    ScriptAction::Kind kind;
    double seconds;
    std::string text;
    std::u16string command;
  } cases[] = {
      {"wait 2", ScriptAction::kWait, 2, "", u""},
      {"wait 0.25", ScriptAction::kWait, 0.25, "", u""},
      {"  wait\t.5  ", ScriptAction::kWait, 0.5, "", u""},
      {"wait 0", ScriptAction::kWait, 0, "", u""},
      {"send 7|C:\\pics\\a.gif|1|1", ScriptAction::kSend, 0, "7|C:\\pics\\a.gif|1|1",
       u"7|C:\\pics\\a.gif|1|1"},
      // The rest of the line after one separator, verbatim.
      {"send  -1|x|0|0 ", ScriptAction::kSend, 0, " -1|x|0|0 ", u" -1|x|0|0 "},
      {"send 8|\xC3\xA4\xF0\x9F\x98\x80.png|0|0", ScriptAction::kSend, 0,
       "8|\xC3\xA4\xF0\x9F\x98\x80.png|0|0", u"8|\u00e4\U0001F600.png|0|0"},
      {"send 9|a # not a comment|0|0", ScriptAction::kSend, 0, "9|a # not a comment|0|0",
       u"9|a # not a comment|0|0"},
      {"quit", ScriptAction::kQuit, 0, "", u""},
      {"quit  ", ScriptAction::kQuit, 0, "", u""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<ScriptAction> actions;
    // A fatal assertion in ParseOneLine returns from that function only. Without this check the
    // test would go on and read actions[0] from a vector that may be empty.
    ASSERT_NO_FATAL_FAILURE(ParseOneLine(c.line, &actions));
    EXPECT_EQ(actions[0].kind, c.kind);
    EXPECT_EQ(actions[0].line, 1);
    EXPECT_DOUBLE_EQ(actions[0].seconds, c.seconds);
    // The text stays in the script's UTF-8, while the command is the same text in UTF-16, ready
    // for the block.
    EXPECT_EQ(actions[0].text, c.text);
    EXPECT_TRUE(actions[0].command == c.command);
  }
}

TEST(Script, WaitFileTakesAFileAndTheRestAsText) {
  // The first word is the file, and quotes let its name hold blanks. Unlike a send's text, this
  // text loses the blanks around it but keeps those inside, as in "a b.png".
  const struct {
    std::string line;
    std::string file;
    std::string text;
  } cases[] = {
      {"waitfile frames/frame-00000.png", "frames/frame-00000.png", ""},
      {"waitfile  host.log   C:\\pics\\a b.png  ", "host.log", "C:\\pics\\a b.png"},
      {"waitfile \"C:\\My Files\\host.log\" Empty path", "C:\\My Files\\host.log", "Empty path"},
      {"waitfile \"a b\"", "a b", ""},
      {"waitfile h\xC3\xA4.log \xE7\x9B\xB4", "h\xC3\xA4.log", "\xE7\x9B\xB4"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<ScriptAction> actions;
    ASSERT_NO_FATAL_FAILURE(ParseOneLine(c.line, &actions));
    EXPECT_EQ(actions[0].kind, ScriptAction::kWaitFile);
    EXPECT_EQ(actions[0].file, c.file);
    EXPECT_EQ(actions[0].text, c.text);
  }
}

TEST(Script, SkipsBlanksAndCommentsButCountsTheirLines) {
  const std::string content =
      "\xEF\xBB\xBF# demo\r\n"
      "\r\n"
      "   \t\n"
      "  # indented comment\n"
      "wait 1\r\n"
      "send 1|a.png|0|0\r\n"
      "quit";
  std::vector<ScriptAction> actions;
  std::string error;
  ASSERT_TRUE(tool::ParseScript(content, "s.txt", &actions, &error)) << error;
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0].line, 5);
  EXPECT_EQ(actions[1].line, 6);
  // The carriage return belongs to the line ending and must not reach the command, although a send
  // keeps its trailing blanks.
  EXPECT_EQ(actions[1].text, "1|a.png|0|0");
  EXPECT_EQ(actions[2].line, 7);
  EXPECT_EQ(actions[2].kind, ScriptAction::kQuit);

  // actions still holds three entries from the parse above, so this also checks that a new parse
  // empties it. An empty script is valid.
  ASSERT_TRUE(tool::ParseScript("", "s.txt", &actions, &error)) << error;
  EXPECT_TRUE(actions.empty());
}

TEST(Script, NamesTheFileAndLineOfEachBadLine) {
  // The action must match as a whole word and in lower case, so "waiting" is not a wait with
  // something after it. Numbers are plain decimals: a sign, an exponent or a second point is
  // refused.
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"wait", "wait needs a number of seconds"},
      {"wait   ", "wait needs a number of seconds"},
      {"wait soon", "wait needs a number of seconds, got \"soon\""},
      {"wait -1", "wait needs a number of seconds, got \"-1\""},
      {"wait 1.2.3", "wait needs a number of seconds, got \"1.2.3\""},
      {"wait 1 2", "wait needs a number of seconds, got \"1 2\""},
      {"wait 1e3", "wait needs a number of seconds, got \"1e3\""},
      {"send", "send needs the command text"},
      {"send ", "send needs the command text"},
      {"send 1|\xFF|0|0", "the command is not valid UTF-8"},
      {"send " + std::string(4096, 'x'), "the command has 4096 UTF-16 characters; the block holds 4095"},
      {"quit now", "quit takes nothing, got \"now\""},
      {"waitfile", "waitfile needs a file name"},
      {"waitfile \"\" text", "waitfile needs a file name"},
      {"waitfile \"host.log text", "waitfile: the file name has no closing quote"},
      {"waitfile \"host.log\"text", "waitfile: a blank must follow the quoted file name"},
      {"sleep 1", "unknown action \"sleep\" (expected wait, waitfile, send or quit)"},
      {"Wait 1", "unknown action \"Wait\""},
      {"waiting 1", "unknown action \"waiting\""},
  };
  for (const auto &c : cases) {
    // Cut to 40 characters because the row with the overlong command is 4101 characters long.
    SCOPED_TRACE(c.line.substr(0, 40));
    std::vector<ScriptAction> actions;
    std::string error;
    // A good line and a comment come first, so the bad one is line 3.
    EXPECT_FALSE(
        tool::ParseScript("wait 1\n# note\n" + c.line + "\nquit\n", "demo/play.txt", &actions, &error));
    // Compares only the start of the error, so the last two rows can leave out the list of
    // expected actions. The comment line counts, which makes the bad line number 3.
    EXPECT_EQ(error.rfind("demo/play.txt:3: " + c.message, 0), 0u) << error;
  }
}

TEST(Script, LoadReportsAFileItCannotOpen) {
  std::vector<ScriptAction> actions;
  std::string error;
  // The folder is missing too, so the open fails whatever the current folder holds under that file
  // name.
  EXPECT_FALSE(tool::LoadScript("no-such-dir/none.txt", &actions, &error));
  // No line number follows the file name here, since no line was read.
  EXPECT_EQ(error, "no-such-dir/none.txt: cannot open the script");
}

}  // namespace
