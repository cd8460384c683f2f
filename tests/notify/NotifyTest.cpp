// NotifyController through the fake platform: throttle, notification block, launch and
// their failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "controller/Notify.h"
#include "hostlib/HostLib.h"
#include "tests/notify/StdoutCapture.h"
#include "tests/support/FakePlatform.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

// Identifiers shaped as FormatGuid makes them.
const wchar_t kScene[] = L"{A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
// Differs from kScene in one digit, so identifiers put in the wrong order show up in a comparison.
const wchar_t kSource[] = L"{A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
// The 8-bit forms of the two constants above, 38 characters each; they must be changed together.
const std::string kSceneText = "{A0000001-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const std::string kSourceText = "{A0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}";
const wchar_t kBlockName[] = L"QuendrixFace";

// Copies the lines, so that a whole log can be compared at once and an unexpected extra line is
// noticed.
std::vector<std::wstring> LogLines() {
  std::vector<std::wstring> lines;
  for (int i = 0; i < hostlib::LogCount(); ++i)
    lines.push_back(hostlib::LogText(i));
  return lines;
}

// The first units UTF-16 characters of a block copy, narrowed (the texts here are ASCII).
std::string BlockText(const std::vector<uint8_t> &bytes, size_t units) {
  std::string text;
  // The second condition stops at the last whole unit when the copy is shorter than asked for.
  for (size_t i = 0; i < units && i * 2 + 1 < bytes.size(); ++i) {
    char16_t unit;
    // Copied and not read through a cast, because the storage is an array of bytes.
    std::memcpy(&unit, bytes.data() + i * 2, 2);
    text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return text;
}

// Its callers are compiled for Windows alone, so elsewhere it would bring an unused-function
// warning.
[[maybe_unused]] std::wstring Widen(const std::string &text) {
  return std::wstring(text.begin(), text.end());
}

class NotifyTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The time of the last request, the block and its view outlive a test, so they are dropped
    // before the next one starts.
    ReleaseNotifyState();
    hostlib::LogClear();
  }
  // Runs while fake still exists, so the view and the handle go back to the platform that gave
  // them.
  void TearDown() override { ReleaseNotifyState(); }

  // The source comes first, as in NotifyController, so a test can change it alone; changing the
  // scene means passing the source too.
  int Notify(const wchar_t *source = kSource, const wchar_t *scene = kScene) {
    return NotifyController(String(source), String(scene));
  }

  FakePlatform fake;
};

// ---- throttle ----

struct ThrottleStep {
  // Wider than the 32 bits the throttle uses, so that a row can hold readings beyond them.
  int64_t reading;
  // True for a request that launches and returns 0, false for a dropped one that returns -1.
  bool goesOn;
};
// The steps of a row run in order on one throttle state, so the result of a step depends on those
// before it.
struct ThrottleCase {
  const char *name;
  std::vector<ThrottleStep> steps;
};
// Without this the test framework would show the row's raw bytes in its messages.
void PrintTo(const ThrottleCase &row, std::ostream *out) {
  *out << row.name;
}

// The interface adds the parameter without a second Test base, which TestWithParam would bring in
// beside the one from NotifyTest.
class NotifyThrottleTest : public NotifyTest, public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(NotifyThrottleTest, DropsRequestsLessThanTwoSecondsAfterThePreviousOne) {
  size_t launches = 0;
  for (const ThrottleStep &step : GetParam().steps) {
    SCOPED_TRACE(step.reading);
    fake.now = step.reading;
    int result = Notify();
    if (step.goesOn)
      ++launches;
    EXPECT_EQ(result, step.goesOn ? 0 : -1);
    // Compared after each step, so a launch by a dropped request is caught where it happens.
    EXPECT_EQ(fake.launches.size(), launches);
  }
}

// In the first row 104 goes on because it is two seconds after the dropped 102. In the second,
// 2^32 + 100 is taken as 100, so the next reading is zero seconds later and the last one two. In
// the third, 0x80000002 is two seconds after the dropped 0x80000000.
INSTANTIATE_TEST_SUITE_P(
    Readings, NotifyThrottleTest,
    ::testing::Values(
        // The dropped request at 101 also moves the time, so 102 is dropped too.
        ThrottleCase{"WholeSeconds", {{100, true}, {101, false}, {102, false}, {104, true}}},
        // The clock is taken as 32 bits: readings differing by 2^32 are the same second.
        ThrottleCase{"TakenAs32Bits",
                     {{(int64_t{1} << 32) + 100, true}, {100, false}, {(int64_t{1} << 32) + 102, true}}},
        // Crossing the top of the signed 32-bit range is one second, not a jump back.
        ThrottleCase{"Across32BitWrap", {{0x7FFFFFFF, true}, {0x80000000, false}, {0x80000002, true}}}),
    [](const ::testing::TestParamInfo<ThrottleCase> &info) { return std::string(info.param.name); });

// ---- window present: the notification block and message 1045 ----

TEST_F(NotifyTest, WritesTheIdentifiersIntoTheBlockAndSendsTheMessageOnce) {
  fake.windowExists = true;
  FakePlatform::Block &block = fake.MakeBlock(kBlockName, 8192);
  // A pattern that is neither zero nor part of the text, so a terminator or any stray write after
  // the text would show.
  std::memset(block.bytes.data(), 0xAB, block.bytes.size());

  EXPECT_EQ(Notify(), 0);

  ASSERT_EQ(fake.messages.size(), 1u);
  const FakePlatform::Message &sent = fake.messages[0];
  EXPECT_EQ(sent.message, 1045u);
  // The message carries no data of its own: the controller has to find the identifiers in the
  // block, so they must be written before it is sent.
  EXPECT_EQ(sent.wParam, 0u);
  EXPECT_EQ(sent.lParam, 0);
  EXPECT_EQ(sent.timeoutMs, 1000);
  const std::string expected = "3|" + kSceneText + "|" + kSourceText;
  // 2 for "3|", 38 for the scene, 1 for the separator and 38 for the source make 79 characters, or
  // 158 bytes.
  ASSERT_EQ(expected.size(), 79u);
  EXPECT_EQ(BlockText(sent.notificationBlock, 79), expected);
  // No terminator and nothing else: the bytes after the text keep their pattern.
  for (size_t i = 79 * 2; i < sent.notificationBlock.size(); ++i)
    ASSERT_EQ(sent.notificationBlock[i], 0xAB) << "byte " << i;
  EXPECT_TRUE(fake.launches.empty());
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(NotifyTest, CreatesTheBlockLargeEnoughForItsViewAndReusesBoth) {
  fake.windowExists = true;

  // The readings are two seconds apart, so the throttle lets all three requests through.
  fake.now = 1000;
  EXPECT_EQ(Notify(), 0);
  ASSERT_EQ(fake.createRequests.size(), 1u);
  EXPECT_EQ(fake.createRequests[0].first, kBlockName);
  // In bytes; at two bytes a character the block has room for 4096 characters.
  EXPECT_EQ(fake.createRequests[0].second, 8192u);

  fake.now = 1002;
  EXPECT_EQ(Notify(L"{B0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}"), 0);
  fake.now = 1004;
  EXPECT_EQ(Notify(), 0);

  EXPECT_EQ(fake.createCalls, 1);
  EXPECT_EQ(fake.mapCalls, 1);
  ASSERT_EQ(fake.messages.size(), 3u);
  // A message keeps the block as it was when sent; the third request has since written other text
  // there.
  EXPECT_EQ(BlockText(fake.messages[1].notificationBlock, 79),
            "3|" + kSceneText + "|{B0000002-0B0B-0C0C-D0D1-D2D3D4D5D6D7}");
  // The view stays mapped between requests, which is why one create and one map served all three.
  EXPECT_EQ(fake.liveViews, 1);

  // Release gives everything back and forgets the time: the next request goes on at once.
  ReleaseNotifyState();
  EXPECT_EQ(fake.liveViews, 0);
  EXPECT_EQ(fake.FindBlock(kBlockName)->openHandles, 0);
  fake.now = 1005;
  EXPECT_EQ(Notify(), 0);
  // The handle was given back, so the block has to be created again.
  EXPECT_EQ(fake.createCalls, 2);
  EXPECT_EQ(fake.messages.size(), 4u);
}

struct BlockFailureCase {
  const char *name;
  bool failCreate;
  bool failMap;
  const char *printed;
  // 0 where the create failed and there is no handle to close, 1 where the view failed and the
  // handle already opened must be closed.
  int closesOnFailure;
};
void PrintTo(const BlockFailureCase &row, std::ostream *out) {
  *out << row.name;
}

class NotifyBlockFailureTest : public NotifyTest, public ::testing::WithParamInterface<BlockFailureCase> {};

TEST_P(NotifyBlockFailureTest, PrintsTheErrorReturnsZeroAndStartsAgainNextTime) {
  const BlockFailureCase &row = GetParam();
  fake.windowExists = true;
  fake.failCreateBlock = row.failCreate;
  fake.failMapView = row.failMap;
  // Both codes are set in both rows, so the number printed shows which call's error was read.
  fake.createBlockError = 5;
  fake.mapViewError = 8;

  StdoutCapture capture;
  // The result is kept and checked after the capture has finished, so a failure message does not
  // end up in the captured output.
  int result = Notify();
  EXPECT_EQ(capture.Finish(), row.printed);
  // A failure of the block is printed but not passed on: the caller gets 0 although no message was
  // sent.
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_TRUE(fake.launches.empty());
  EXPECT_EQ(fake.closeCalls, row.closesOnFailure);
  EXPECT_EQ(fake.liveViews, 0);
  // A failed create may leave no block of this name, so there are handles to check only if one is
  // found.
  if (FakePlatform::Block *block = fake.FindBlock(kBlockName)) {
    EXPECT_EQ(block->openHandles, 0);
  }

  fake.failCreateBlock = false;
  fake.failMapView = false;
  // Moves past the throttle, so the next result depends on the block alone.
  fake.now += 2;
  EXPECT_EQ(Notify(), 0);
  // The second request creates the block again even where the first create succeeded and just the
  // view failed. Nothing half made is kept.
  EXPECT_EQ(fake.createCalls, 2);
  EXPECT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.liveViews, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NotifyBlockFailureTest,
    ::testing::Values(BlockFailureCase{"CreateFails", true, false,
                                       "Could not create file mapping object (5).\n", 0},
                      BlockFailureCase{"ViewFails", false, true, "Could not map view of file (8).\n", 1}),
    [](const ::testing::TestParamInfo<BlockFailureCase> &info) { return std::string(info.param.name); });

struct AnswerCase {
  const char *name;
  uint32_t sendError;  // 0: the window answers in time
  bool logged;
};
void PrintTo(const AnswerCase &row, std::ostream *out) {
  *out << row.name;
}

class NotifyAnswerTest : public NotifyTest, public ::testing::WithParamInterface<AnswerCase> {};

// The caller is not held up by a silent controller: the result is 0 in every row, and no second
// copy is launched, since the window does exist.
TEST_P(NotifyAnswerTest, AWindowThatDoesNotAnswerIsLoggedOnceAndCountsAsNotified) {
  const AnswerCase &row = GetParam();
  fake.windowExists = true;
  fake.sendError = row.sendError;

  EXPECT_EQ(Notify(), 0);

  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.messages[0].timeoutMs, 1000);
  EXPECT_EQ(BlockText(fake.messages[0].notificationBlock, 79), "3|" + kSceneText + "|" + kSourceText);
  EXPECT_TRUE(fake.launches.empty());
  std::vector<std::wstring> lines = LogLines();
  if (!row.logged) {
    EXPECT_TRUE(lines.empty());
    return;
  }
  ASSERT_EQ(lines.size(), 1u);
  // Compares the whole line, including the error number, so a timeout and a lost window can be
  // told apart in the log.
  EXPECT_EQ(lines[0], L"NotifyController: the controller did not answer within 1000 ms (error " +
                          std::to_wstring(row.sendError) + L"), carrying on");
}

INSTANTIATE_TEST_SUITE_P(Rows, NotifyAnswerTest,
                         ::testing::Values(AnswerCase{"Answers", 0, false},
                                           AnswerCase{"TimesOut", platform::kErrorTimeout, true},
                                           AnswerCase{"WindowGone", 1400, true}),
                         [](const ::testing::TestParamInfo<AnswerCase> &info) {
                           return std::string(info.param.name);
                         });

// ---- identifiers beyond ASCII, as a scene may keep them ----

// "场景 ü": UTF-16 in the scene, UTF-8 in the host's copy.
const wchar_t kWideScene[] = L"\u573a\u666f \u00fc";
// Nine bytes for four characters, so a length counted in characters would cut the text.
const char kWideSceneUtf8[] = "\xe5\x9c\xba\xe6\x99\xaf \xc3\xbc";

TEST_F(NotifyTest, NonAsciiIdentifierReachesTheBlockAsItsCharacters) {
  fake.windowExists = true;

  EXPECT_EQ(Notify(kSource, kWideScene), 0);

  ASSERT_EQ(fake.messages.size(), 1u);
  const std::vector<uint8_t> &bytes = fake.messages[0].notificationBlock;
  // Built from 16-bit units, because the block holds UTF-16 even where wchar_t is wider.
  const std::u16string expected =
      u"3|\u573a\u666f \u00fc|" + std::u16string(kSourceText.begin(), kSourceText.end());
  // Must hold before the copy below, which would otherwise read past the end of the block.
  ASSERT_GE(bytes.size(), expected.size() * 2);
  std::u16string written(expected.size(), u'\0');
  std::memcpy(&written[0], bytes.data(), expected.size() * 2);
  EXPECT_EQ(written, expected);
}

TEST_F(NotifyTest, NonAsciiIdentifierGoesToTheLaunchAsUtf8) {
  EXPECT_EQ(Notify(kSource, kWideScene), 0);

  ASSERT_EQ(fake.launches.size(), 1u);
  // The scene is quoted because it contains a space, not because of its other characters.
  EXPECT_EQ(fake.launches[0].parameters,
            "3 4242 \"" + std::string(kWideSceneUtf8) + "\" " + kSourceText + " 2");
}

// ---- window absent: the launch ----

TEST_F(NotifyTest, LaunchesTheControllerWithBothIdentifiers) {
  // The fake has no controller window unless a test asks for one, so the request becomes a launch.
  EXPECT_EQ(Notify(), 0);

  ASSERT_EQ(fake.launches.size(), 1u);
  const FakePlatform::Launch &launch = fake.launches[0];
  EXPECT_EQ(launch.file, "plugins\\ZorbanuKudovane\\Kudovane.exe");
  EXPECT_EQ(launch.verb, "open");
  EXPECT_EQ(launch.parameters, "3 4242 " + kSceneText + " " + kSourceText + " 2");
  // No directory is passed, so the launch leaves the choice to the system.
  EXPECT_FALSE(launch.hasDirectory);
  EXPECT_EQ(launch.show, 5);
  // Without a window nobody would read the block, so none is created.
  EXPECT_EQ(fake.createCalls, 0);
  EXPECT_TRUE(fake.messages.empty());
}

struct LaunchOutcomeCase {
  const char *name;
  // Follows the rule of ShellExecute: a value above 32 is success, and anything else is a failure.
  intptr_t launchResult;
  uint32_t launchError;
  // The error code on failure and 0 on success, not the value the launch returned.
  int expectedResult;
  std::vector<std::wstring> expectedLog;
};
void PrintTo(const LaunchOutcomeCase &row, std::ostream *out) {
  *out << row.name;
}

class NotifyLaunchOutcomeTest : public NotifyTest, public ::testing::WithParamInterface<LaunchOutcomeCase> {};

TEST_P(NotifyLaunchOutcomeTest, LogsTheOutcomeAndReturnsTheError) {
  const LaunchOutcomeCase &row = GetParam();
  fake.launchResult = row.launchResult;
  fake.launchError = row.launchError;

  EXPECT_EQ(Notify(), row.expectedResult);
  // The whole log is compared, so success must leave exactly one line and failure exactly two.
  EXPECT_EQ(LogLines(), row.expectedLog);
}

// 33 and 32 stand on either side of the limit. In the row with 32 the error is 1155, so returning
// the launch value in place of the error would be noticed. The line break is part of the first
// logged text.
INSTANTIATE_TEST_SUITE_P(
    Rows, NotifyLaunchOutcomeTest,
    ::testing::Values(
        LaunchOutcomeCase{"Succeeded", 42, 0, 0, {L"Successed!"}},
        LaunchOutcomeCase{"LowestSuccess", 33, 0, 0, {L"Successed!"}},
        LaunchOutcomeCase{"ThirtyTwoFails", 32, 1155, 1155, {L"return value:32\n", L"GetLastError: 1155"}},
        LaunchOutcomeCase{"ProgramMissing", 2, 2, 2, {L"return value:2\n", L"GetLastError: 2"}}),
    [](const ::testing::TestParamInfo<LaunchOutcomeCase> &info) { return std::string(info.param.name); });

// ---- identifiers the command line must quote ----

struct QuotingCase {
  const char *name;
  const wchar_t *scene;
  const char *sceneArgument;  // as it must appear in the parameters
};
void PrintTo(const QuotingCase &row, std::ostream *out) {
  *out << row.name;
}

class NotifyQuotingTest : public NotifyTest, public ::testing::WithParamInterface<QuotingCase> {};

TEST_P(NotifyQuotingTest, KeepsEachIdentifierOneArgument) {
  const QuotingCase &row = GetParam();
  EXPECT_EQ(Notify(kSource, row.scene), 0);

  ASSERT_EQ(fake.launches.size(), 1u);
  const std::string &parameters = fake.launches[0].parameters;
  // The whole string is compared, so quotes around the wrong argument or an extra space also fail.
  EXPECT_EQ(parameters, "3 4242 " + std::string(row.sceneArgument) + " " + kSourceText + " 2");
#if defined(_WIN32)
  // The system's own parser gives the five arguments back.
  std::wstring commandLine = L"Kudovane.exe " + Widen(parameters);
  int count = 0;
  wchar_t **arguments = CommandLineToArgvW(commandLine.c_str(), &count);
  ASSERT_NE(arguments, nullptr);
  // Skips the program name, which was put in front because the parser treats the first word by
  // rules of its own. The strings are copied, since the array is freed on the next line.
  std::vector<std::wstring> parsed(arguments + 1, arguments + count);
  LocalFree(arguments);
  EXPECT_EQ(parsed, (std::vector<std::wstring>{L"3", L"4242", row.scene, Widen(kSourceText), L"2"}));
#endif
}

// Backslashes alone need no quoting. Inside quotes, those before a quotation mark are doubled and
// one more escapes the mark, so one backslash and a mark become three backslashes and a mark. A
// backslash at the end is doubled too, or it would escape the closing quote. An empty identifier
// becomes a pair of quotes, as otherwise the argument would vanish and the next would take its
// place.
INSTANTIATE_TEST_SUITE_P(Rows, NotifyQuotingTest,
                         ::testing::Values(QuotingCase{"Plain", L"scene-1", "scene-1"},
                                           QuotingCase{"BackslashesAlone", L"a\\b\\", "a\\b\\"},
                                           QuotingCase{"Space", L"My Scene", "\"My Scene\""},
                                           QuotingCase{"Tab", L"a\tb", "\"a\tb\""},
                                           QuotingCase{"Quotes", L"say \"hi\"", "\"say \\\"hi\\\"\""},
                                           QuotingCase{"BackslashBeforeQuote", L"a\\\"b", "\"a\\\\\\\"b\""},
                                           QuotingCase{"TrailingBackslash", L"dir \\", "\"dir \\\\\""},
                                           QuotingCase{"Empty", L"", "\"\""}),
                         [](const ::testing::TestParamInfo<QuotingCase> &info) {
                           return std::string(info.param.name);
                         });

// ---- identifiers too long to send whole ----

struct LengthCase {
  const char *name;
  // Chooses which limit applies: the block's text when there is a window, the launch parameters
  // when there is none.
  bool windowExists;
  // For the block, 2 + 62 + 1 + 62 is 127 and fits, while a scene of 63 gives 128. For the launch,
  // 7 + (505 + 2) + 1 + 506 + 2 is 1023 and fits, while a scene of 506 gives 1024.
  size_t sceneLength;
  size_t sourceLength;
  bool refused;
};
void PrintTo(const LengthCase &row, std::ostream *out) {
  *out << row.name;
}

class NotifyLengthTest : public NotifyTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(NotifyLengthTest, RefusesIdentifiersThatWouldBeCut) {
  const LengthCase &row = GetParam();
  fake.windowExists = row.windowExists;
  std::wstring scene(row.sceneLength, L's');
  std::wstring source(row.sourceLength, L'r');
  // Guards the write to the second character, which a shorter scene would not have.
  if (row.sceneLength > 1)
    scene[1] = L' ';  // quoted on the command line: two more bytes

  int result = Notify(source.c_str(), scene.c_str());

  if (!row.refused) {
    EXPECT_EQ(result, 0);
    // One notification went out, by whichever way the row chose.
    EXPECT_EQ(fake.messages.size() + fake.launches.size(), 1u);
    return;
  }
  EXPECT_EQ(result, -1);
  std::vector<std::wstring> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  // Looks for the reason alone, so the rest of the wording can change without breaking the test.
  EXPECT_NE(lines[0].find(L"too long"), std::wstring::npos) << std::string(lines[0].begin(), lines[0].end());
  EXPECT_TRUE(fake.messages.empty());
  EXPECT_TRUE(fake.launches.empty());
  // Holds with a window present too: the length is checked before any block is made.
  EXPECT_EQ(fake.createCalls, 0);
  // A refused request still counts for the throttle.
  fake.now += 1;
  // Uses the default identifiers, which are short enough, so the refusal can come from the
  // throttle alone.
  EXPECT_EQ(Notify(), -1);
  EXPECT_TRUE(fake.launches.empty());
  EXPECT_TRUE(fake.messages.empty());
}

// "3|" + scene + "|" + source fits in 127 bytes; "3 4242 " + "\"scene\"" + " " + source + " 2"
// fits in 1023.
INSTANTIATE_TEST_SUITE_P(Rows, NotifyLengthTest,
                         ::testing::Values(LengthCase{"TextFits", true, 62, 62, false},
                                           LengthCase{"TextTooLong", true, 63, 62, true},
                                           LengthCase{"ParametersFit", false, 505, 506, false},
                                           LengthCase{"ParametersTooLong", false, 506, 506, true},
                                           LengthCase{"IdentifierAloneTooLong", false, 4000, 10, true}),
                         [](const ::testing::TestParamInfo<LengthCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
