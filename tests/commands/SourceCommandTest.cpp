// The source's Tick against the fake platform: which commands reload the picture and
// which of them rescale the scene item.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/commands/SourceScene.h"

namespace {

// Three pictures on disk: @big 640 by 480, @small and @small2 200 by 100.
class SourceCommandTest : public SourceScene {
protected:
  SourceCommandTest() : SourceScene("commands-source", L"{5CE7E000-0000-0000-0000-000000000001}") {
    images.Write(L"@big", 640, 480);
    images.Write(L"@small", 200, 100);
    // Same size as @small under another name, so a scenario can change the path without changing
    // the natural size.
    images.Write(L"@small2", 200, 100);
  }

  std::wstring Path() const { return data->GetString(L"path", L"").Array(); }
  // Returns nullopt for a key that was never written, so a check can tell "still absent" from any
  // stored number.
  std::optional<int> Stored(const wchar_t *key) const {
    if (!element->HasItem(key))
      return std::nullopt;
    return element->GetInt(key);
  }
};

TEST_F(SourceCommandTest, PollsOnlyAfterMoreThan20ms) {
  Create(L"@small");
  fake.WriteUtf16(kBlock, u"5|x|0|0");

  source->Tick(0.02f);
  EXPECT_EQ(fake.mapCalls, 0);
  source->Tick(0.001f);
  EXPECT_EQ(fake.mapCalls, 1);
  source->Tick(0.02f);
  EXPECT_EQ(fake.mapCalls, 1);
  source->Tick(0.001f);
  EXPECT_EQ(fake.mapCalls, 2);
}

TEST_F(SourceCommandTest, AppliedCommandLogsThePathAndReloads) {
  Create(L"@big");
  // Drops whatever creation logged, so that entry 0 below belongs to the command.
  hostlib::LogClear();

  Command(L"5|@small|0|0");

  EXPECT_EQ(Path(), images.Expand(L"@small"));
  EXPECT_EQ(source->GetSize().x, 200.0f);
  EXPECT_EQ(source->GetSize().y, 100.0f);
  ASSERT_GE(hostlib::LogCount(), 1);
  EXPECT_EQ(std::wstring(hostlib::LogText(0)), images.Expand(L"@small"));
}

// ---- commands in turn and what they leave in the settings ----

struct Expect {
  std::wstring path;
  // After the step; nullopt means the key must be absent, not zero.
  std::optional<int> cx, cy, orix, oriy;
  // Counted from the start of the scenario, not per step: a step that doesn't rescale repeats the
  // number of the step before it.
  int refreshes;  // scene refreshes so far, each with one Update of the item
};
struct Step {
  std::wstring command;
  Expect expect;
};
struct Scenario {
  const char *name;
  std::wstring initialPath;
  // Stored on the item before the source is created; nullopt leaves the key out.
  std::optional<int> cx, cy, orix, oriy;
  std::vector<Step> steps;
};
void PrintTo(const Scenario &s, std::ostream *out) {
  *out << s.name;
}

class SourceCommandScenarioTest : public SourceCommandTest, public ::testing::WithParamInterface<Scenario> {};

// Steps run in order against one source, so each starts from the path, the sizes and the last
// command id that the earlier ones left behind.
TEST_P(SourceCommandScenarioTest, KeepsTheItemsScaleWhenAsked) {
  const Scenario &s = GetParam();
  const std::pair<const wchar_t *, std::optional<int>> stored[] = {
      {L"cx", s.cx}, {L"cy", s.cy}, {L"orix", s.orix}, {L"oriy", s.oriy}};
  // Absent values are skipped rather than written as 0, because a missing orix or oriy is a case
  // of its own: the rescale then takes the new natural size.
  for (const auto &item : stored)
    if (item.second)
      element->SetInt(item.first, *item.second);
  Create(s.initialPath);

  int index = 0;
  for (const Step &step : s.steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    Command(step.command);
    const Expect &e = step.expect;
    // The expected path is expanded like the one in the command; an empty one stands for a cleared
    // picture.
    EXPECT_EQ(Path(), images.Expand(e.path));
    EXPECT_EQ(Stored(L"cx"), e.cx);
    EXPECT_EQ(Stored(L"cy"), e.cy);
    EXPECT_EQ(Stored(L"orix"), e.orix);
    EXPECT_EQ(Stored(L"oriy"), e.oriy);
    EXPECT_EQ(scene.RefreshCount(), e.refreshes);
    EXPECT_EQ(scene.UpdateCount(0), e.refreshes);
  }
}

const std::nullopt_t none = std::nullopt;

// A rescale keeps cx/orix and cy/oriy: 320 of 640 is half, so @small at 200 by 100 gets 100 by 50,
// and orix and oriy become 200 and 100. One nonzero hint is enough. The error texture counts as 32
// by 32, hence 16 by 16 for a missing or cleared picture. A negative id clears using the hints of
// the command before it, not its own: after "0|0", "-2|x|1|1" leaves the sizes alone. Only the
// latest id is compared, so 5 applies again after 6, while a repeated 5 is ignored even with a new
// path.
INSTANTIATE_TEST_SUITE_P(
    Commands, SourceCommandScenarioTest,
    ::testing::Values(Scenario{"ZeroHintsNeverResize",
                               L"@big",
                               320,
                               240,
                               640,
                               480,
                               {{L"5|@small|0|0", {L"@small", 320, 240, 640, 480, 0}}}},
                      Scenario{"HintKeepsHalfScale",
                               L"@big",
                               320,
                               240,
                               640,
                               480,
                               {{L"5|@small|1|0", {L"@small", 100, 50, 200, 100, 1}}}},
                      Scenario{"FirstRescaleTakesNaturalSize",
                               L"@big",
                               320,
                               240,
                               none,
                               none,
                               {{L"5|@small|0|1", {L"@small", 200, 100, 200, 100, 1}}}},
                      Scenario{"SameSizeNeverResizes",
                               L"@small",
                               50,
                               25,
                               none,
                               none,
                               {{L"5|@small2|1|1", {L"@small2", 50, 25, none, none, 0}}}},
                      Scenario{"EmptyPathFieldIgnored",
                               L"@small",
                               50,
                               25,
                               none,
                               none,
                               {{L"5||1|1", {L"@small", 50, 25, none, none, 0}}}},
                      Scenario{"SameIdNewPathIgnored",
                               L"@small",
                               none,
                               none,
                               none,
                               none,
                               {{L"5|@big|0|0", {L"@big", none, none, none, none, 0}},
                                {L"5|@small|1|1", {L"@big", none, none, none, none, 0}}}},
                      Scenario{"FiveSixFiveAllApplied",
                               L"@small",
                               200,
                               100,
                               none,
                               none,
                               {{L"5|@big|1|1", {L"@big", 640, 480, 640, 480, 1}},
                                {L"6|@small|1|1", {L"@small", 200, 100, 200, 100, 2}},
                                {L"5|@big|1|1", {L"@big", 640, 480, 640, 480, 3}}}},
                      Scenario{"NegativeClearsIntoErrorTextureAndRescales",
                               L"@big",
                               320,
                               240,
                               640,
                               480,
                               {{L"5|@small|1|1", {L"@small", 100, 50, 200, 100, 1}},
                                {L"-2|x|1|1", {L"", 16, 16, 32, 32, 2}}}},
                      Scenario{"NegativeKeepsZeroHints",
                               L"@big",
                               320,
                               240,
                               640,
                               480,
                               {{L"5|@small|0|0", {L"@small", 320, 240, 640, 480, 0}},
                                {L"-2|x|1|1", {L"", 320, 240, 640, 480, 0}}}},
                      Scenario{"MissingFileRescalesToErrorSize",
                               L"@big",
                               320,
                               240,
                               640,
                               480,
                               {{L"5|@missing|1|1", {L"@missing", 16, 16, 32, 32, 1}}}}),
    [](const ::testing::TestParamInfo<Scenario> &info) { return std::string(info.param.name); });

// ---- the block's handle over the source's life ----

TEST_F(SourceCommandTest, SceneWithoutIdentifierNeverOpensTheBlock) {
  Create(L"@small");
  // Removed before the first Tick, since the block is opened by a poll and not on creation. Each
  // 0.03 s Tick below is long enough to poll.
  sceneElement.RemoveItem(L"sceneGuid");
  fake.WriteUtf16(kBlock, u"5|x|0|0");
  for (int i = 0; i < 3; ++i)
    source->Tick(0.03f);
  EXPECT_EQ(fake.createCalls, 0);

  // A source whose element sits in no scene has no scene-level element at all.
  XElement lone(L"pic");
  // The data element's parent is the item, and the item has no parent, so the search for the scene
  // ends early and must not crash.
  XElement *loneData = lone.CreateElement(L"data");
  ImageSource *orphan = CreateSource(loneData);
  ASSERT_NE(orphan, nullptr);
  orphan->Tick(0.03f);
  delete orphan;
  EXPECT_EQ(fake.createCalls, 0);
}

TEST_F(SourceCommandTest, DestroyingTheSourceClosesTheBlock) {
  Create(L"@small");
  Command(L"5|@big|0|0");
  Command(L"6|@small|0|0");
  // Two commands but one create: the handle is kept from poll to poll instead of being reopened.
  ASSERT_EQ(fake.createCalls, 1);
  ASSERT_EQ(fake.FindBlock(kBlock)->openHandles, 1);

  delete source;
  // The fixture's member must not keep pointing at the deleted source.
  source = nullptr;

  EXPECT_EQ(fake.closeCalls, 1);
  EXPECT_EQ(fake.FindBlock(kBlock)->openHandles, 0);
  // Views don't outlive the polls that mapped them; only the handle is left for the destructor to
  // close.
  EXPECT_EQ(fake.liveViews, 0);
}

// Without a Tick no block was ever opened, so the destructor has no handle and must not call close
// at all.
TEST_F(SourceCommandTest, SourceNeverPolledClosesNothing) {
  Create(L"@small");
  delete source;
  source = nullptr;
  EXPECT_EQ(fake.closeCalls, 0);
}

}  // namespace
