// What a source tells controllers of its commands, read back through the controller
// library, against the fake platform: each command's state, the picture's size, and the
// entry freed when the source goes.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kudovane_control.h"
#include "tests/commands/SourceScene.h"

namespace {

struct Close {
  void operator()(kudovane_controller *controller) const { kudovane_close(controller); }
};

std::string Utf8(const std::wstring &text) {
  std::string out;
  for (wchar_t c : text)
    out.push_back(static_cast<char>(c));  // the test's paths are ASCII
  return out;
}

// @big 640 by 480 and @small 200 by 100 on disk; @missing is not.
class SourceStatusTest : public SourceScene {
protected:
  SourceStatusTest() : SourceScene("status-source", L"{5CE7E000-0000-0000-0000-00000000AAAA}") {
    images.Write(L"@big", 640, 480);
    images.Write(L"@small", 200, 100);
    data->SetString(L"guid", L"{50C0E000-0000-0000-0000-00000000BBBB}");
    kudovane_controller *opened = nullptr;
    EXPECT_EQ(kudovane_open(&opened), KUDOVANE_OK) << kudovane_last_error();
    controller.reset(opened);
  }

  std::vector<kudovane_source_status> List() {
    std::vector<kudovane_source_status> sources(8);
    int count = -1;
    EXPECT_EQ(kudovane_list_sources(controller.get(), sources.data(), 8, &count), KUDOVANE_OK);
    sources.resize(count < 0 ? 0 : count);
    return sources;
  }
  kudovane_source_status Only() {
    std::vector<kudovane_source_status> sources = List();
    EXPECT_EQ(sources.size(), 1u);
    return sources.empty() ? kudovane_source_status() : sources[0];
  }
  kudovane_outcome OutcomeNow(int32_t id) {
    kudovane_outcome outcome = static_cast<kudovane_outcome>(0);
    kudovane_wait_shown(controller.get(), id, 0, &outcome);
    return outcome;
  }

  std::unique_ptr<kudovane_controller, Close> controller;
};

TEST_F(SourceStatusTest, ANewSourceIsListedWithThePictureOfItsSettingsAndNoCommand) {
  Create(L"@big");
  const kudovane_source_status s = Only();
  EXPECT_STREQ(s.scene, "{5CE7E000-0000-0000-0000-00000000AAAA}");
  EXPECT_STREQ(s.source, "{50C0E000-0000-0000-0000-00000000BBBB}");
  EXPECT_EQ(s.has_command, 0);
  EXPECT_EQ(s.state, KUDOVANE_STATE_SHOWN);
  EXPECT_EQ(s.path, Utf8(images.Expand(L"@big")));
  EXPECT_EQ(s.width, 640u);
  EXPECT_EQ(s.height, 480u);
  EXPECT_EQ(s.host_process_id, fake.processId);
  EXPECT_EQ(s.written_ms, fake.nowMs);
  EXPECT_EQ(s.stale, 0);
}

// A command and what the source then tells of it.
struct CommandCase {
  const char *name;
  std::wstring command;
  int32_t id;
  kudovane_state state;
  uint32_t width, height;
  std::wstring path;
  kudovane_outcome outcome;
};

void PrintTo(const CommandCase &c, std::ostream *out) {
  *out << c.name;
}

class SourceCommandStatusTest : public SourceStatusTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(SourceCommandStatusTest, TellsWhatBecameOfTheCommand) {
  const CommandCase &c = GetParam();
  Create(L"@big");
  Command(L"3|@big|1|1");
  Command(c.command);
  const kudovane_source_status s = Only();
  EXPECT_EQ(s.has_command, 1);
  EXPECT_EQ(s.command_id, c.id);
  EXPECT_EQ(s.state, c.state);
  EXPECT_EQ(s.width, c.width);
  EXPECT_EQ(s.height, c.height);
  EXPECT_EQ(s.path, Utf8(images.Expand(c.path)));
  EXPECT_EQ(OutcomeNow(c.id), c.outcome);
  // The command before no longer counts: the source moved on.
  EXPECT_EQ(OutcomeNow(3), KUDOVANE_OUTCOME_NOT_TAKEN);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SourceCommandStatusTest,
    ::testing::Values(CommandCase{"Shown", L"4|@small|1|1", 4, KUDOVANE_STATE_SHOWN, 200, 100, L"@small",
                                  KUDOVANE_OUTCOME_SHOWN},
                      CommandCase{"MissingPictureFailed", L"4|@missing|1|1", 4, KUDOVANE_STATE_FAILED, 32, 32,
                                  L"@missing", KUDOVANE_OUTCOME_FAILED},
                      CommandCase{"ClearIsEmptyAndCountsAsShown", L"-4|x|1|1", -4, KUDOVANE_STATE_EMPTY, 32,
                                  32, L"", KUDOVANE_OUTCOME_SHOWN}),
    [](const ::testing::TestParamInfo<CommandCase> &info) { return std::string(info.param.name); });

TEST_F(SourceStatusTest, ASettingsUpdateKeepsTheCommandsIdWithItsNewPicture) {
  Create(L"@big");
  Command(L"7|@small|0|0");
  data->SetString(L"path", images.Expand(L"@big").c_str());
  source->UpdateSettings();
  const kudovane_source_status s = Only();
  EXPECT_EQ(s.command_id, 7);
  EXPECT_EQ(s.state, KUDOVANE_STATE_SHOWN);
  EXPECT_EQ(s.path, Utf8(images.Expand(L"@big")));
  EXPECT_EQ(s.width, 640u);
}

TEST_F(SourceStatusTest, ABackgroundLoadIsLoadingUntilItsPictureShows) {
  data->SetInt(L"loadInBackground", 1);
  Create(L"@big");
  Command(L"8|@small|0|0");
  EXPECT_EQ(OutcomeNow(8), KUDOVANE_OUTCOME_STILL_LOADING);
  // The worker decodes; each Tick shows what is ready.
  const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Only().state == KUDOVANE_STATE_LOADING && std::chrono::steady_clock::now() < due) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    source->Tick(0.001f);
  }
  const kudovane_source_status s = Only();
  EXPECT_EQ(s.state, KUDOVANE_STATE_SHOWN);
  EXPECT_EQ(s.width, 200u);
  EXPECT_EQ(OutcomeNow(8), KUDOVANE_OUTCOME_SHOWN);
}

TEST_F(SourceStatusTest, TheEntryGoesWithTheSource) {
  Create(L"@big");
  ASSERT_EQ(List().size(), 1u);
  delete source;
  source = nullptr;
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(fake.statusLiveViews, 1);  // the controller's own view
}

TEST_F(SourceStatusTest, AnEntryOfAHostThatEndedIsStaleAndCountsForNothing) {
  Create(L"@big");
  Command(L"9|@small|0|0");
  fake.endedProcesses.insert(fake.processId);
  const kudovane_source_status s = Only();
  EXPECT_EQ(s.stale, 1);
  EXPECT_EQ(OutcomeNow(9), KUDOVANE_OUTCOME_NOT_TAKEN);
}

}  // namespace
