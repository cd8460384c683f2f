// The status block's table as the writers of several sources share it, against the fake
// platform: its bytes where the protocol says, a full table, entries of ended hosts taken
// over, an entry left half written, and text longer than an entry holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controller/StatusBlock.h"
#include "hostlib/HostLib.h"
#include "kudovane_control.h"
#include "tests/support/FakePlatform.h"

namespace {

struct Close {
  void operator()(kudovane_controller *controller) const { kudovane_close(controller); }
};

uint32_t Word(const std::vector<uint8_t> &bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, &bytes[offset], 4);
  return value;
}

int Warnings() {
  int count = 0;
  for (int i = 0; i < hostlib::LogCount(); ++i)
    count += hostlib::LogLineKind(i) == hostlib::kLogWarning;
  return count;
}

class StatusTableTest : public ::testing::Test {
protected:
  StatusTableTest() : scene(L"scene"), data(L"data") {
    scene.SetString(L"sceneGuid", L"{SCENE}");
    data.SetString(L"guid", L"{SOURCE}");
    hostlib::LogClear();
  }
  void SetUp() override {
    kudovane_controller *opened = nullptr;
    ASSERT_EQ(kudovane_open(&opened), KUDOVANE_OK) << kudovane_last_error();
    controller.reset(opened);
  }

  // A source's status that started loading path for command id and showed it at 10 by 20.
  std::unique_ptr<controller::SourceStatus> Shown(int id, const wchar_t *path = L"/p/a.png") {
    auto status = std::make_unique<controller::SourceStatus>();
    status->LoadStarted(&scene, &data, id, path);
    status->LoadEnded(false, Vect2(10, 20));
    return status;
  }
  std::vector<kudovane_source_status> List() {
    std::vector<kudovane_source_status> sources(80);
    int count = -1;
    EXPECT_EQ(kudovane_list_sources(controller.get(), sources.data(), 80, &count), KUDOVANE_OK);
    sources.resize(count < 0 ? 0 : count);
    return sources;
  }
  std::vector<uint8_t> &Bytes() { return fake.FindBlock(L"JXKudovaneStatus")->bytes; }

  FakePlatform fake;
  XElement scene;
  XElement data;
  std::unique_ptr<kudovane_controller, Close> controller;
};

// What a controller in another language reads: the offsets of docs/controller-protocol.md.
TEST_F(StatusTableTest, TheBlocksBytesAreWhereTheProtocolSays) {
  auto status = Shown(7);
  const std::vector<uint8_t> &bytes = Bytes();
  ASSERT_EQ(bytes.size(), 65600u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data()), 4), "KVST");
  EXPECT_EQ(Word(bytes, 4), 1u);      // version
  EXPECT_EQ(Word(bytes, 8), 64u);     // header bytes
  EXPECT_EQ(Word(bytes, 12), 64u);    // entries
  EXPECT_EQ(Word(bytes, 16), 1024u);  // entry bytes
  const size_t entry = 64;
  EXPECT_EQ(Word(bytes, entry) % 2, 0u);               // sequence: even, done
  EXPECT_EQ(Word(bytes, entry + 12), fake.processId);  // owner's top half
  EXPECT_EQ(Word(bytes, entry + 16), fake.processId);
  EXPECT_EQ(Word(bytes, entry + 20), 7u);  // command id
  EXPECT_EQ(Word(bytes, entry + 24), 2u);  // shown
  EXPECT_EQ(Word(bytes, entry + 28), 1u);  // has a command
  EXPECT_EQ(Word(bytes, entry + 32), 10u);
  EXPECT_EQ(Word(bytes, entry + 36), 20u);
  int64_t written;
  std::memcpy(&written, &bytes[entry + 40], 8);
  EXPECT_EQ(written, fake.nowMs);
  EXPECT_EQ(Word(bytes, entry + 48), 7u | (8u << 16));  // scene and source units
  EXPECT_EQ(Word(bytes, entry + 52) & 0xFFFF, 8u);      // path units
  EXPECT_EQ(bytes[entry + 64], '{');
  EXPECT_EQ(bytes[entry + 192 + 2], 'S');
  EXPECT_EQ(bytes[entry + 320 + 2 * 7], 'g');  // "/p/a.png"[7]
  status.reset();
  EXPECT_EQ(Word(bytes, entry + 8) | Word(bytes, entry + 12), 0u);  // freed
  EXPECT_EQ(Word(bytes, entry + 24), 0u);
}

TEST_F(StatusTableTest, ASourceBeyondTheTableIsNotListedUntilAnEntryIsFree) {
  std::vector<std::unique_ptr<controller::SourceStatus>> sources;
  for (int i = 0; i < 64; ++i)
    sources.push_back(Shown(i));
  EXPECT_EQ(Warnings(), 0);
  auto extra = Shown(100);
  extra->LoadStarted(&scene, &data, 101, L"/p/b.png");
  EXPECT_EQ(List().size(), 64u);
  EXPECT_EQ(Warnings(), 1);  // once per source

  sources[5].reset();
  extra->LoadEnded(false, Vect2(3, 4));
  const std::vector<kudovane_source_status> listed = List();
  ASSERT_EQ(listed.size(), 64u);
  EXPECT_EQ(listed[5].command_id, 101);
  EXPECT_EQ(listed[5].width, 3u);
}

TEST_F(StatusTableTest, EntriesOfAHostThatEndedAreStaleAndTakenOverWhenTheTableIsFull) {
  std::vector<std::unique_ptr<controller::SourceStatus>> ended;
  for (int i = 0; i < 64; ++i)
    ended.push_back(Shown(i));
  fake.endedProcesses.insert(fake.processId);
  fake.processId = 5000;
  auto live = Shown(200);
  const std::vector<kudovane_source_status> listed = List();
  ASSERT_EQ(listed.size(), 64u);
  int stale = 0;
  for (const kudovane_source_status &s : listed)
    stale += s.stale;
  EXPECT_EQ(stale, 63);
  EXPECT_EQ(listed[0].command_id, 200);
  EXPECT_EQ(listed[0].host_process_id, 5000u);
  EXPECT_EQ(Warnings(), 0);
}

TEST_F(StatusTableTest, AnEntryLeftHalfWrittenByAnEndedHostIsNotListed) {
  auto status = Shown(7);
  auto other = Shown(8);
  // The first entry's writer ended within a write: its count stays odd.
  uint32_t *sequence = reinterpret_cast<uint32_t *>(&Bytes()[64]);
  *sequence |= 1u;
  std::memcpy(&Bytes()[64 + 16], "\x39\x30\x00\x00", 4);  // its host: 12345, ended
  fake.endedProcesses.insert(12345);
  const std::vector<kudovane_source_status> listed = List();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].command_id, 8);
  // Its writer, going on, makes the entry whole again.
  status->LoadEnded(true, Vect2(32, 32));
  EXPECT_EQ(List().size(), 2u);
  EXPECT_EQ(*sequence % 2, 0u);
}

TEST_F(StatusTableTest, TextLongerThanTheEntryHoldsIsCutWholeCharactersAndFlagged) {
  std::wstring path(351, L'a');
  path += L"\U0001F600";  // two UTF-16 units, of which only one fits
  std::wstring longId(70, L'x');
  data.SetString(L"guid", longId.c_str());
  auto status = Shown(7, path.c_str());
  const std::vector<kudovane_source_status> listed = List();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].path, std::string(351, 'a'));
  EXPECT_EQ(listed[0].path_cut, 1);
  EXPECT_EQ(listed[0].source, std::string(64, 'x'));
}

TEST_F(StatusTableTest, WaitingTellsFailedOnlyOnceEverySourceTookTheCommandOrTheTimeIsUp) {
  auto failed = std::make_unique<controller::SourceStatus>();
  failed->LoadStarted(&scene, &data, 9, L"/p/missing.png");
  failed->LoadEnded(true, Vect2(32, 32));
  auto behind = Shown(8);  // has not polled command 9 yet
  kudovane_outcome outcome = static_cast<kudovane_outcome>(0);
  EXPECT_EQ(kudovane_wait_shown(controller.get(), 9, 0, &outcome), KUDOVANE_OK);
  EXPECT_EQ(outcome, KUDOVANE_OUTCOME_FAILED);  // at the end of the time
  behind->LoadStarted(&scene, &data, 9, L"/p/missing.png");
  EXPECT_EQ(kudovane_wait_shown(controller.get(), 9, 0, &outcome), KUDOVANE_TIMEOUT);
  EXPECT_EQ(outcome, KUDOVANE_OUTCOME_STILL_LOADING);
  behind->LoadEnded(true, Vect2(32, 32));
  // Every source took it and failed: told at once, long before the time is up.
  EXPECT_EQ(kudovane_wait_shown(controller.get(), 9, 60000, &outcome), KUDOVANE_OK);
  EXPECT_EQ(outcome, KUDOVANE_OUTCOME_FAILED);
}

}  // namespace
