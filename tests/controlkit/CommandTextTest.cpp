// The command block's text as the library forms it: stores no poller sees half of, the id a
// poller reads, and ids that never repeat.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "controlkit/CommandText.h"
#include "controlkit/Text.h"

namespace {

std::u16string TextIn(const std::vector<char16_t> &view) {
  return controlkit::ReadText(view.data(), view.size());
}

TEST(CommandStores, APollerNeverSeesAPartialCommand) {
  const struct {
    std::u16string before, command;
  } cases[] = {
      {u"7|C:\\pics\\a-long-name.gif|1|1", u"8|b.png|0|0"},
      {u"8|b.png|0|0", u"9|C:\\pics\\a-longer-name.gif|1|1"},
      {u"", u"5|a.gif|0|0"},
      {u"12|x|0|0", u"-"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(controlkit::Utf16ToUtf8(c.command));
    std::vector<char16_t> view(64, u'\0');
    std::copy(c.before.begin(), c.before.end(), view.begin());
    // Whatever store a poller reads after, it finds the old text, nothing, or the new command.
    for (const controlkit::UnitStore &store : controlkit::CommandStores(c.command)) {
      view[store.index] = store.unit;
      const std::u16string seen = TextIn(view);
      EXPECT_TRUE(seen.empty() || seen == c.before || seen == c.command) << controlkit::Utf16ToUtf8(seen);
    }
    EXPECT_TRUE(TextIn(view) == c.command);

    std::vector<char16_t> written(64, u'x');
    controlkit::StoreCommand(written.data(), c.command);
    EXPECT_TRUE(TextIn(written) == c.command);
  }
}

TEST(CommandStores, ReadingStopsAtTheFirstZeroWithinTheBlock) {
  const char16_t full[] = {u'3', u'|', u'a', u'|', u'b'};
  EXPECT_TRUE(controlkit::ReadText(full, 5) == u"3|a|b");
  EXPECT_TRUE(controlkit::ReadText(full, 3) == u"3|a");
  const char16_t cut[] = {u'3', u'\0', u'x'};
  EXPECT_TRUE(controlkit::ReadText(cut, 3) == u"3");
}

TEST(CommandId, ReadsTheFirstFieldAsThePluginDoes) {
  const struct {
    std::u16string text;
    int32_t id;
  } cases[] = {
      {u"7|a.png|0|0", 7},
      {u"||7|a.png", 7},
      {u"-3|-|0|0", -3},
      {u" \t12|a|0|0", 12},
      {u"+5|a", 5},
      {u"abc|a|0|0", 0},
      {u"", 0},
      {u"12x|a", 12},
      {u"99999999999|a|0|0", INT32_MAX},
      {u"-99999999999|a", INT32_MIN},
      {u"2147483647|a", INT32_MAX},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(controlkit::CommandId(c.text), c.id) << controlkit::Utf16ToUtf8(c.text);
  }
}

// Each step: the id the block holds, whether it is a clear, and the id given.
struct IdStep {
  int32_t held;
  bool clear;
  int32_t id;
};

TEST(IdSequence, NeverRepeatsAnIdNorGoesBelowTheOneTheBlockHolds) {
  const struct {
    const char *name;
    std::vector<IdStep> steps;
  } cases[] = {
      {"fresh block", {{0, false, 1}, {1, false, 2}, {2, true, -3}, {-3, false, 4}}},
      // -1 is what a source that has seen no command takes as applied: never a clear's id.
      {"clear first", {{0, true, -2}, {-2, false, 3}}},
      {"after a restart", {{41, false, 42}, {42, true, -43}}},
      {"after a clear before the restart", {{-9, false, 10}}},
      {"another writer went ahead", {{0, false, 1}, {20, false, 21}, {21, false, 22}}},
      {"another writer's id is behind", {{0, false, 1}, {1, false, 2}, {0, false, 3}}},
      {"the numbers start again", {{INT32_MAX, false, 1}, {1, false, 2}}},
      {"from the most negative", {{INT32_MIN, true, -2}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    controlkit::IdSequence ids;
    for (const IdStep &step : c.steps)
      EXPECT_EQ(ids.Next(step.held, step.clear), step.id) << "held " << step.held;
  }
}

TEST(CommandChecks, RefuseWhatThePluginWouldMisread) {
  const struct {
    std::string path;
    const char *problem;  // nullptr when accepted
  } cases[] = {
      {"C:\\pics\\a.png", nullptr},
      {"Z:\\tmp\\\xE6\x8E\xA7 1.gif", nullptr},
      {"", "the path is empty"},
      {"a|b.png", "holds \"|\""},
      {"|", "holds \"|\""},
      {"\xC3", "not valid UTF-8"},
      {std::string("a\0b", 3), "zero character"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    std::u16string units;
    std::string error;
    EXPECT_EQ(controlkit::CheckPath(c.path, &units, &error), c.problem == nullptr) << error;
    if (c.problem)
      EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

}  // namespace
