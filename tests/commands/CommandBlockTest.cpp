// The command block poll, the rescale of a scene item and the scene's update, driven
// through the fake platform and the stand-in host.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "controller/CommandBlock.h"
#include "hostlib/HostLib.h"
#include "tests/support/FakePlatform.h"

namespace {

const wchar_t kBlock[] = L"JXKudovane";
// Compared with the whole text of a logged line, so a change of wording in the poll's warning
// makes WarningCount return 0.
const wchar_t kMapWarning[] = L"SharedTexCapture::Init: Could not map view of file";

std::u16string Repeat(char16_t unit, size_t count) {
  return std::u16string(count, unit);
}

// A scene-level element with an identifier, a link and the path the last poll gave.
class CommandBlockTest : public ::testing::Test {
protected:
  // The log is shared by all tests in the process, so it is emptied first. The identifier must not
  // be empty, or the poll returns before it opens the block.
  void SetUp() override {
    hostlib::LogClear();
    scene.SetString(L"sceneGuid", L"{5CE7E000-0000-0000-0000-000000000001}");
  }
  // Runs before the members are destroyed, so the handle is still closed through the fake platform
  // that gave it out.
  void TearDown() override { controller::CloseCommandLink(link); }

  // Puts text in the block as the controller would and polls once.
  bool Poll(const std::u16string &text, bool terminate = true) {
    // Without terminate no zero unit follows the text, which leaves the reader nothing but its own
    // limit to stop at.
    fake.WriteUtf16(kBlock, text, terminate);
    return controller::ReadNewCommand(&scene, link, &path);
  }
  bool PollAgain() { return controller::ReadNewCommand(&scene, link, &path); }
  std::wstring Path() const { return path.Array(); }
  int WarningCount() const {
    int count = 0;
    for (int i = 0; i < hostlib::LogCount(); ++i)
      count +=
          hostlib::LogLineKind(i) == hostlib::kLogWarning && std::wstring(hostlib::LogText(i)) == kMapWarning;
    return count;
  }

  // Declared first, so that it is built before the link and the path and destroyed after them.
  FakePlatform fake;
  XElement scene{L"scene"};
  controller::CommandLink link;
  // A marker: a poll that applies nothing leaves it, while a negative id replaces it with an empty
  // path.
  String path = L"unchanged";
};

// ---- parsing of one command ----

struct ParseCase {
  const char *name;
  std::u16string text;
  bool applied;
  std::wstring path;  // for applied commands
  // An expected 3 and 4 therefore means that the poll did not write the hints.
  int hintA, hintB;   // the link starts with 3 and 4
  // Stays at -1, the value a new link starts with, when nothing was applied.
  int id;             // lastCommandId afterwards
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const ParseCase &c, std::ostream *out) {
  *out << c.name;
}

// CommandBlockTest is a plain fixture, so the parameter comes in through WithParamInterface and
// the fixture's members stay usable.
class CommandParseTest : public CommandBlockTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(CommandParseTest, ReadsFieldsLikeTheWindowsRuntime) {
  const ParseCase &c = GetParam();
  link.resizeHintA = 3;
  link.resizeHintB = 4;

  EXPECT_EQ(Poll(c.text), c.applied);

  // A rejected command must leave the path alone, so the empty path written in those cases is not
  // compared.
  EXPECT_EQ(Path(), c.applied ? c.path : L"unchanged");
  EXPECT_EQ(link.resizeHintA, c.hintA);
  EXPECT_EQ(link.resizeHintB, c.hintB);
  EXPECT_EQ(link.lastCommandId, c.id);
}

// Runs of separators count as one: "|5||a.gif|||1|2|" gives 5, a.gif, 1 and 2, but "5||1|1" gives
// only three fields and is rejected. Numbers saturate: 4294967296 becomes INT_MAX, and
// -99999999999 becomes INT_MIN, which as a negative id clears the path and keeps the hints. An id
// of -1 equals the link's starting id, so it is not new.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandParseTest,
    ::testing::Values(
        ParseCase{"Plain", u"5|a.gif|0|0", true, L"a.gif", 0, 0, 5},
        ParseCase{"EmptyPathIsNoField", u"5||1|1", false, L"", 3, 4, -1},
        ParseCase{"ThreeFields", u"5|a.gif|1", false, L"", 3, 4, -1},
        ParseCase{"EmptyText", u"", false, L"", 3, 4, -1},
        ParseCase{"OnlySeparators", u"||||", false, L"", 3, 4, -1},
        ParseCase{"SeparatorRunsAndEnds", u"|5||a.gif|||1|2|", true, L"a.gif", 1, 2, 5},
        ParseCase{"ExtraFieldsIgnored", u"7|b.png|1|2|x|y|z", true, L"b.png", 1, 2, 7},
        ParseCase{"MoreThanSixteenFields", u"8|c.png|1|0|f|f|f|f|f|f|f|f|f|f|f|f|f|f|f|f", true, L"c.png", 1,
                  0, 8},
        ParseCase{"SpaceSignAndTrailingText", u" \t+12|p q|  -3|4x", true, L"p q", -3, 4, 12},
        ParseCase{"NonNumericReadsAsZero", u"abc|p|x|1", true, L"p", 0, 1, 0},
        ParseCase{"LeadingDigitsOnly", u"1-2|p|3.9|0x10", true, L"p", 3, 0, 1},
        ParseCase{"LongRunOfZeros", u"000000000000000000000000000005|p|1|1", true, L"p", 1, 1, 5},
        ParseCase{"BeyondThirtyTwoBitsSaturates", u"4294967296|p|2147483648|-2147483649", true, L"p", INT_MAX,
                  INT_MIN, INT_MAX},
        ParseCase{"NegativeBeyondThirtyTwoBits", u"-99999999999|p|1|1", true, L"", 3, 4, INT_MIN},
        ParseCase{"NegativeClearsAndKeepsHints", u"-2|x|1|1", true, L"", 3, 4, -2},
        ParseCase{"MinusOneEqualsTheInitialId", u"-1|x|1|1", false, L"", 3, 4, -1}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

TEST_F(CommandBlockTest, DecodesUtf16IntoHostText) {
  struct Case {
    std::u16string text;
    std::wstring path;
  };
#ifdef _WIN32
  // An unpaired surrogate survives where wchar_t holds UTF-16 units; elsewhere it becomes U+FFFD.
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  const std::wstring lone =
      L"a\xD800"
      L"b";
#else
  const std::wstring lone = L"a\uFFFDb";
#endif
  // The ids differ from case to case because all of them share one link, and a repeated id would
  // not be applied.
  const Case cases[] = {
      {u"1|\u56FE\u7247.png|0|0", L"\u56FE\u7247.png"},
      {u"2|\U0001F600.png|0|0", L"\U0001F600.png"},
      {u"3|a\xD800"
       u"b|0|0",
       lone},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(Poll(c.text));
    EXPECT_EQ(Path(), c.path);
  }
}

// ---- limits of the local copy ----

struct LengthCase {
  const char *name;
  size_t pathLength;
  std::u16string tail;
  bool applied;
  int hintB;
};
void PrintTo(const LengthCase &c, std::ostream *out) {
  *out << c.name;
}

class CommandLengthTest : public CommandBlockTest, public ::testing::WithParamInterface<LengthCase> {};

// Only the first 1023 characters count: a cut can shorten the last field or drop it.
TEST_P(CommandLengthTest, ReadsAtMostTheFirst1023Characters) {
  const LengthCase &c = GetParam();
  // The id and its separator take 2 units, so 1017 letters and "|1|1" make exactly 1023. With
  // "|1|12" the 2 is cut off and the hint reads 1. With 1018 letters the text ends in "|1|", which
  // leaves three fields and no command.
  EXPECT_EQ(Poll(u"5|" + Repeat(u'a', c.pathLength) + c.tail), c.applied);
  if (!c.applied)
    return;
  EXPECT_EQ(Path(), std::wstring(c.pathLength, L'a'));
  EXPECT_EQ(link.resizeHintB, c.hintB);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandLengthTest,
                         ::testing::Values(LengthCase{"Exactly1023", 1017, u"|1|1", true, 1},
                                           LengthCase{"LastFieldCut", 1017, u"|1|12", true, 1},
                                           LengthCase{"LastFieldDropped", 1018, u"|1|1", false, 0},
                                           LengthCase{"PathFillsTheCopy", 3000, u"|1|1", false, 0}),
                         [](const ::testing::TestParamInfo<LengthCase> &info) {
                           return std::string(info.param.name);
                         });

// Every unit of the block is non-zero: the copy stops at its limit and never reads past the block.
TEST_F(CommandBlockTest, BlockWithoutTerminatorReadsItsFirst1023Units) {
  // The prefix has 6 units, so the text fills all 4096 units, or 8192 bytes. Of the first 1023
  // units 1017 are the digit 2, a number that saturates to INT_MAX.
  std::u16string text = u"9|p|1|" + Repeat(u'2', 4096 - 6);
  ASSERT_TRUE(Poll(text, false));
  // Confirms that the text takes up the whole block, with no room left for a zero unit.
  ASSERT_EQ(fake.FindBlock(kBlock)->bytes.size(), 8192u);

  EXPECT_EQ(Path(), L"p");
  EXPECT_EQ(link.resizeHintB, INT_MAX);
}

// ---- command ids over several polls ----

struct Step {
  std::u16string text;
  bool applied;
  // Compared only when applied is true.
  std::wstring path;
};
struct SequenceCase {
  const char *name;
  std::vector<Step> steps;
};
void PrintTo(const SequenceCase &c, std::ostream *out) {
  *out << c.name;
}

class CommandSequenceTest : public CommandBlockTest, public ::testing::WithParamInterface<SequenceCase> {};

// The link lives through all steps of a case, so each step is judged against the id the earlier
// ones left.
TEST_P(CommandSequenceTest, AppliesOnlyAChangedId) {
  int index = 0;
  for (const Step &step : GetParam().steps) {
    // Reset at each step, so that a path from an earlier step cannot pass for this step's result.
    path = L"unchanged";
    EXPECT_EQ(Poll(step.text), step.applied) << "step " << index;
    EXPECT_EQ(Path(), step.applied ? step.path : L"unchanged") << "step " << index;
    ++index;
  }
}

// Only the last id counts: 5 is applied again once 6 has come between, even though it was seen
// before. After 5, an id of -1 is a change too, so it is applied and clears the path.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandSequenceTest,
    ::testing::Values(
        SequenceCase{"SameBlockTwice", {{u"5|a|0|0", true, L"a"}, {u"5|a|0|0", false, L""}}},
        SequenceCase{"NewPathSameId", {{u"5|a|0|0", true, L"a"}, {u"5|b|1|1", false, L""}}},
        SequenceCase{"FiveSixFive",
                     {{u"5|a|0|0", true, L"a"}, {u"6|b|0|0", true, L"b"}, {u"5|c|0|0", true, L"c"}}},
        SequenceCase{"MinusOneAfterAnotherId", {{u"5|a|0|0", true, L"a"}, {u"-1|x|0|0", true, L""}}},
        SequenceCase{"NegativeOnce", {{u"-2|x|0|0", true, L""}, {u"-2|y|0|0", false, L""}}}),
    [](const ::testing::TestParamInfo<SequenceCase> &info) { return std::string(info.param.name); });

// ---- the path setting and the log line ----

// What "path" held when each line was logged.
struct PathAtLog {
  XElement *data;
  std::vector<std::wstring> seen;
  static void Watch(const wchar_t *, int, void *context) {
    PathAtLog *self = static_cast<PathAtLog *>(context);
    self->seen.push_back(self->data->GetString(L"path", L"(none)").Array());
  }
};

TEST_F(CommandBlockTest, WritesThePathThenLogsItVerbatim) {
  XElement data(L"data");
  data.SetString(L"path", L"old.png");
  PathAtLog watch{&data, {}};
  hostlib::LogWatch(&PathAtLog::Watch, &watch);

  ASSERT_TRUE(Poll(u"5|%s %n %d %hs|0|0"));
  EXPECT_EQ(hostlib::LogCount(), 0);
  controller::WriteCommandPath(&data, link, path);
  hostlib::LogWatch(nullptr, nullptr);

  EXPECT_EQ(std::wstring(data.GetString(L"path").Array()), L"%s %n %d %hs");
  ASSERT_EQ(hostlib::LogCount(), 1);
  EXPECT_EQ(std::wstring(hostlib::LogText(0)), L"%s %n %d %hs");
  EXPECT_EQ(hostlib::LogLineKind(0), hostlib::kLogInfo);
  EXPECT_EQ(watch.seen, std::vector<std::wstring>{L"%s %n %d %hs"});
}

TEST_F(CommandBlockTest, ClearedPathIsNotLogged) {
  XElement data(L"data");
  data.SetString(L"path", L"old.png");
  ASSERT_TRUE(Poll(u"5|a.png|0|0"));
  controller::WriteCommandPath(&data, link, path);
  hostlib::LogClear();

  EXPECT_FALSE(PollAgain());
  ASSERT_TRUE(Poll(u"-3|%s|0|0"));
  controller::WriteCommandPath(&data, link, path);
  EXPECT_EQ(std::wstring(data.GetString(L"path", L"(none)").Array()), L"");
  EXPECT_EQ(hostlib::LogCount(), 0);
}

// ---- the block's handle and views ----

TEST_F(CommandBlockTest, SceneWithoutIdentifierNeverOpensTheBlock) {
  // A valid command is waiting, so only the identifier can be the reason for a refusal.
  fake.WriteUtf16(kBlock, u"5|a|0|0");
  XElement noKey(L"scene");
  XElement emptyKey(L"scene");
  emptyKey.SetString(L"sceneGuid", L"");
  // The cast gives the null entry the same type as the others, without which the type of the list
  // could not be deduced.
  for (XElement *element : {static_cast<XElement *>(nullptr), &noKey, &emptyKey}) {
    EXPECT_FALSE(controller::ReadNewCommand(element, link, &path));
  }
  EXPECT_EQ(fake.createCalls, 0);
  EXPECT_EQ(link.commandMapping, nullptr);
}

// The handle stays in the link between polls, while the view lasts for one poll. The second poll
// applies nothing and must still unmap, hence three maps, three unmaps and no live view.
TEST_F(CommandBlockTest, OpensTheBlockOnceAndMapsAViewPerPoll) {
  EXPECT_TRUE(Poll(u"5|a|0|0"));
  EXPECT_FALSE(PollAgain());
  EXPECT_TRUE(Poll(u"6|b|0|0"));

  ASSERT_EQ(fake.createRequests.size(), 1u);
  EXPECT_EQ(fake.createRequests[0].first, kBlock);
  EXPECT_EQ(fake.createRequests[0].second, 8192u);
  EXPECT_EQ(fake.mapCalls, 3);
  EXPECT_EQ(fake.unmapCalls, 3);
  EXPECT_EQ(fake.liveViews, 0);
  EXPECT_EQ(fake.closeCalls, 0);
}

// A failed creation leaves no handle behind, so the next poll tries again.
TEST_F(CommandBlockTest, CreateFailureIsSilentAndRetried) {
  fake.failCreateBlock = true;
  EXPECT_FALSE(Poll(u"5|a|0|0"));
  EXPECT_FALSE(PollAgain());
  EXPECT_EQ(fake.createCalls, 2);
  EXPECT_EQ(fake.mapCalls, 0);
  EXPECT_EQ(hostlib::LogCount(), 0);

  // The text written by the first poll is still in the block, so the third attempt applies it
  // without another write.
  fake.failCreateBlock = false;
  EXPECT_TRUE(PollAgain());
  EXPECT_EQ(Path(), L"a");
  EXPECT_EQ(fake.createCalls, 3);
}

// The view fails because mapping fails or because another process made the block too small.
TEST_F(CommandBlockTest, MapFailureWarnsOncePerStreakAndKeepsTheHandle) {
  for (bool smallBlock : {false, true}) {
    SCOPED_TRACE(smallBlock ? "small block" : "map failure");
    FakePlatform local;
    controller::CommandLink localLink;
    hostlib::LogClear();
    if (smallBlock)
      local.MakeBlock(kBlock, 4096);
    else
      local.failMapView = true;

    for (int poll = 0; poll < 5; ++poll)
      EXPECT_FALSE(controller::ReadNewCommand(&scene, localLink, &path));
    EXPECT_EQ(WarningCount(), 1);
    EXPECT_EQ(hostlib::LogCount(), 1);
    EXPECT_EQ(local.createCalls, 1);
    EXPECT_EQ(local.mapCalls, 5);
    EXPECT_EQ(local.closeCalls, 0);
    EXPECT_NE(localLink.commandMapping, nullptr);
    EXPECT_EQ(localLink.lastCommandId, -1);

    controller::CloseCommandLink(localLink);
  }
}

// A streak ends with a mapped view or with a failure of another kind; each new one is warned.
TEST_F(CommandBlockTest, MapFailureWarnsAgainAfterASuccessOrANewError) {
  struct Round {
    bool fail;
    uint32_t error;
    int warningsAfter;
  };
  const Round rounds[] = {
      {true, 8, 1}, {true, 8, 1}, {false, 0, 1}, {true, 8, 2},
      {true, 8, 2}, {true, 5, 3}, {true, 5, 3},  {true, 8, 4},
  };
  int index = 0;
  for (const Round &round : rounds) {
    fake.failMapView = round.fail;
    fake.mapViewError = round.error;
    PollAgain();
    EXPECT_EQ(WarningCount(), round.warningsAfter) << "round " << index;
    ++index;
  }
  EXPECT_EQ(fake.createCalls, 1);
}

// Two sources' links keep their own streaks.
TEST_F(CommandBlockTest, EachLinkWarnsForItself) {
  fake.failMapView = true;
  controller::CommandLink other;
  for (int poll = 0; poll < 3; ++poll) {
    PollAgain();
    EXPECT_FALSE(controller::ReadNewCommand(&scene, other, &path));
  }
  EXPECT_EQ(WarningCount(), 2);
  controller::CloseCommandLink(other);
}

// Closing a link that was never opened makes no platform call. The first real close sets the
// handle to null, which keeps the second from closing it again.
TEST_F(CommandBlockTest, CloseCommandLinkClosesOnce) {
  controller::CloseCommandLink(link);
  EXPECT_EQ(fake.closeCalls, 0);

  ASSERT_TRUE(Poll(u"5|a|0|0"));
  controller::CloseCommandLink(link);
  controller::CloseCommandLink(link);
  EXPECT_EQ(fake.closeCalls, 1);
  EXPECT_EQ(fake.FindBlock(kBlock)->openHandles, 0);
  EXPECT_EQ(link.commandMapping, nullptr);
}

// ---- rescaling the item ----

struct RescaleCase {
  const char *name;
  std::optional<int> cx, cy, orix, oriy;  // stored before; nullopt for absent
  int width, height;
  int newCx, newCy;  // expected; the stored natural size becomes width and height
};
void PrintTo(const RescaleCase &c, std::ostream *out) {
  *out << c.name;
}

class ItemRescaleTest : public ::testing::TestWithParam<RescaleCase> {};

TEST_P(ItemRescaleTest, KeepsTheItemsScale) {
  const RescaleCase &c = GetParam();
  XElement element(L"pic");
  // An attribute the rescale has no business with, checked afterwards to be untouched.
  element.SetInt(L"x", 7);
  const std::pair<const wchar_t *, std::optional<int>> stored[] = {
      {L"cx", c.cx}, {L"cy", c.cy}, {L"orix", c.orix}, {L"oriy", c.oriy}};
  for (const auto &item : stored)
    if (item.second)
      element.SetInt(item.first, *item.second);

  controller::RescaleSceneItem(&element, c.width, c.height);

  // The default of -99 is no expected value in these cases, so a missing attribute fails the
  // check.
  EXPECT_EQ(element.GetInt(L"cx", -99), c.newCx);
  EXPECT_EQ(element.GetInt(L"cy", -99), c.newCy);
  EXPECT_EQ(element.GetInt(L"orix", -99), c.width);
  EXPECT_EQ(element.GetInt(L"oriy", -99), c.height);
  EXPECT_EQ(element.GetInt(L"x", -99), 7);
}

const std::nullopt_t none = std::nullopt;

// Each axis is scaled alone as new size times cx / orix: 200 * 320 / 640 gives 100, and 200 * 100
// / 300 gives 66 after truncation. A natural size that is absent, zero or negative counts as scale
// 1, so orix 0 yields the full width of 200 while cy still halves to 50. A stored cx of 0 with a
// valid orix stays 0. Results outside the int range are clamped.
INSTANTIATE_TEST_SUITE_P(
    Commands, ItemRescaleTest,
    ::testing::Values(
        RescaleCase{"KeepsHalfScale", 320, 240, 640, 480, 200, 100, 100, 50},
        RescaleCase{"FirstTimeTakesNaturalSize", 320, 240, none, none, 200, 100, 200, 100},
        RescaleCase{"NothingStored", none, none, none, none, 200, 100, 200, 100},
        RescaleCase{"Truncates", 100, 100, 300, 300, 200, 200, 66, 66},
        RescaleCase{"StoredNaturalZeroIsScaleOne", 320, 240, 0, 480, 200, 100, 200, 50},
        RescaleCase{"StoredNaturalNegativeIsScaleOne", 320, 240, 640, -5, 200, 100, 100, 100},
        RescaleCase{"ZeroSizeWithoutNatural", 0, 0, none, none, 200, 100, 200, 100},
        RescaleCase{"ZeroSizeWithNatural", 0, 240, 640, 480, 200, 100, 0, 50},
        RescaleCase{"HugeScaleClamps", 2000000000, -2000000000, 1, 1, 200, 100, INT_MAX, INT_MIN},
        RescaleCase{"JustBeyondTheIntRangeClamps", INT_MAX, -INT_MAX, 1, 1, 1, 1, INT_MAX, INT_MIN}),
    [](const ::testing::TestParamInfo<RescaleCase> &info) { return std::string(info.param.name); });

TEST(RescaleSceneItemTest, NonPositiveSizeChangesNothing) {
  // One bad dimension is enough to refuse both, and nothing may be written before that check.
  const std::pair<int, int> sizes[] = {{0, 100}, {100, 0}, {-1, 100}, {100, -1}};
  for (const auto &size : sizes) {
    XElement element(L"pic");
    element.SetInt(L"cx", 320);
    controller::RescaleSceneItem(&element, size.first, size.second);
    EXPECT_EQ(element.GetInt(L"cx"), 320);
    EXPECT_FALSE(element.HasItem(L"cy"));
    EXPECT_FALSE(element.HasItem(L"orix"));
    EXPECT_FALSE(element.HasItem(L"oriy"));
  }
}

// ---- applying the size in the current scene ----

class ItemApplySizeTest : public ::testing::Test {
protected:
  // The scene is built on sceneElement, which must therefore be declared before it. The order of
  // adding gives first index 0 and second index 1 in the counts below.
  ItemApplySizeTest() : sceneElement(L"scene"), scene(&sceneElement) {
    first = sceneElement.CreateElement(L"first");
    second = sceneElement.CreateElement(L"second");
    scene.AddItem(first, nullptr);
    scene.AddItem(second, nullptr);
  }
  // The current scene is a global pointer to a member of this fixture, so it is cleared before
  // that member is destroyed.
  ~ItemApplySizeTest() override { hostlib::SetCurrentScene(nullptr); }

  XElement sceneElement;
  hostlib::StandInScene scene;
  XElement *first;
  XElement *second;
};

TEST_F(ItemApplySizeTest, RefreshesTheSceneAndUpdatesTheNamedItem) {
  hostlib::SetCurrentScene(&scene);
  second->SetInt(L"cx", 64);
  second->SetInt(L"cy", 48);

  controller::ApplySceneItemSize(second);

  EXPECT_EQ(scene.RefreshCount(), 1);
  // The other item must not be updated along with the named one.
  EXPECT_EQ(scene.UpdateCount(0), 0);
  EXPECT_EQ(scene.UpdateCount(1), 1);
  EXPECT_EQ(scene.ItemSize(1).x, 64.0f);
  EXPECT_EQ(scene.ItemSize(1).y, 48.0f);
}

TEST_F(ItemApplySizeTest, ItemMissingOrNoSceneIsHarmless) {
  // No current scene is set yet, so the first call has nothing to refresh. With a scene set, the
  // refresh happens even though the element belongs to none of its items.
  XElement stranger(L"stranger");
  controller::ApplySceneItemSize(&stranger);
  EXPECT_EQ(scene.RefreshCount(), 0);

  hostlib::SetCurrentScene(&scene);
  controller::ApplySceneItemSize(&stranger);
  EXPECT_EQ(scene.RefreshCount(), 1);
  EXPECT_EQ(scene.UpdateCount(0) + scene.UpdateCount(1), 0);
}

}  // namespace
