// The real platform backend (Win32, or the POSIX stand-in) across two processes: named
// blocks, windows and messages, launches, and the small calls.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/posix/Internal.h"
#include "tests/support/TempFolder.h"
#endif

#include "platform/Platform.h"
#include "platform/Threads.h"
#include "tests/platform/BoundedSend.h"
#include "tests/platform/Helper.h"
#include "tests/support/ChildProcess.h"

namespace {

// How long a helper may take to start and answer: a Wine process on a busy machine of two
// cores can take seconds; only a helper that never answers takes this long.
const int kWaitMs = 20000;

// The helper program, beside the running test program.
std::string HelperProgram() {
  return ProgramBesideThis("platform_helper");
}

// The native platform, with names unique to this test process (Wine shares one namespace
// between all processes) and removal of the files the test made.
class NativePlatformTest : public ::testing::Test {
protected:
  platform::Platform &os = platform::Native();

  void TearDown() override {
    std::error_code ignored;
    for (const std::string &file : files_)
      std::filesystem::remove(file, ignored);
  }

  // A name unique to this process and test, for blocks, window suffixes and files.
  std::string Unique(const std::string &tag) {
    std::string name = "kudovane-test-" + std::to_string(os.ProcessId()) + "-" + tag;
    files_.push_back(name);
    files_.push_back(name + ".tmp");
    return name;
  }

  static std::wstring Widen(const std::string &text) { return std::wstring(text.begin(), text.end()); }

  // Starts the helper with arguments and waits until it says it is ready; its ready file
  // holds its process id.
  void StartHelper(ChildProcess &child, const std::vector<std::string> &arguments, const std::string &ready) {
    ASSERT_TRUE(child.Start(HelperProgram(), arguments)) << HelperProgram();
    std::string id = WaitForFile(ready, kWaitMs, &child);
    ASSERT_FALSE(id.empty()) << "helper not ready, exit code " << child.Wait(0);
    EXPECT_EQ(std::to_string(child.Id()), id);
  }

private:
  std::vector<std::string> files_;
};

std::u16string TextAt(const void *view, uint32_t offset) {
  return std::u16string(reinterpret_cast<const char16_t *>(static_cast<const char *>(view) + offset));
}

bool AllZero(const void *view, size_t size) {
  const unsigned char *bytes = static_cast<const unsigned char *>(view);
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0)
      return false;
  }
  return true;
}

TEST_F(NativePlatformTest, SharedBlockIsCreatedOnceAndOpenedAfter) {
  std::wstring name = Widen(Unique("block"));
  platform::Handle first = os.CreateSharedBlock(name.c_str(), 256);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(0u, os.LastError());
  void *firstView = os.MapView(first, 256);
  ASSERT_NE(nullptr, firstView);
  EXPECT_TRUE(AllZero(firstView, 256));
  memcpy(firstView, "abc", 4);

  // A second create with another size opens the same 256 bytes.
  platform::Handle second = os.CreateSharedBlock(name.c_str(), 8192);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(platform::kErrorAlreadyExists, os.LastError());
  EXPECT_EQ(nullptr, os.MapView(second, 8192));
  EXPECT_TRUE(os.LastError() == platform::kErrorAccessDenied ||
              os.LastError() == platform::kErrorInvalidParameter)
      << os.LastError();
  void *secondView = os.MapView(second, 256);
  ASSERT_NE(nullptr, secondView);
  EXPECT_STREQ("abc", static_cast<char *>(secondView));
  static_cast<char *>(secondView)[255] = 'z';
  EXPECT_EQ('z', static_cast<char *>(firstView)[255]);

  // The name goes with the last handle, even while a view remains: the next create makes
  // a new block, zeroed, of the new size.
  os.UnmapView(secondView);
  os.CloseHandle(second);
  os.CloseHandle(first);
  platform::Handle fresh = os.CreateSharedBlock(name.c_str(), 64);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(0u, os.LastError());
  EXPECT_EQ(nullptr, os.MapView(fresh, 8192));
  void *freshView = os.MapView(fresh, 64);
  ASSERT_NE(nullptr, freshView);
  EXPECT_TRUE(AllZero(freshView, 64));
  EXPECT_STREQ("abc", static_cast<char *>(firstView)) << "the old view still shows the old block";
  os.UnmapView(firstView);
  os.UnmapView(freshView);
  os.CloseHandle(fresh);
}

TEST_F(NativePlatformTest, SharedBlockCarriesTextBothWaysBetweenProcesses) {
  std::string name = Unique("block"), ready = Unique("ready");
  ChildProcess child;
  StartHelper(child, {"block", name, "8192", ready}, ready);
  if (HasFatalFailure())
    return;

  // Opened with a smaller size, as the notification block is: the helper's 8192 bytes.
  platform::Handle block = os.CreateSharedBlock(Widen(name).c_str(), 128);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(platform::kErrorAlreadyExists, os.LastError());
  void *view = os.MapView(block, 8192);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(helper::kHelperText, TextAt(view, 0));

  memcpy(static_cast<char *>(view) + helper::kReplyOffset, helper::kTestText, sizeof(helper::kTestText));
  EXPECT_EQ(0, child.Wait(kWaitMs)) << "the helper did not read the answer";
  os.UnmapView(view);
  os.CloseHandle(block);
}

TEST_F(NativePlatformTest, SharedBlockOfAKilledProcessIsGone) {
  std::string name = Unique("block"), ready = Unique("ready");
  ChildProcess child;
  StartHelper(child, {"block", name, "8192", ready}, ready);
  if (HasFatalFailure())
    return;
  child.Kill();

  platform::Handle block = os.CreateSharedBlock(Widen(name).c_str(), 128);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(0u, os.LastError());
  void *view = os.MapView(block, 128);
  ASSERT_NE(nullptr, view);
  EXPECT_TRUE(AllZero(view, 128));
  os.UnmapView(view);
  os.CloseHandle(block);
}

// How the window's owner goes away.
enum class Ending { kQuits, kIsKilled };

void PrintTo(Ending ending, std::ostream *out) {
  *out << (ending == Ending::kQuits ? "quits" : "is killed");
}

class WindowBetweenProcessesTest : public NativePlatformTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(WindowBetweenProcessesTest, MessageIsAnsweredThenWindowIsGone) {
  std::string suffix = Unique("window"), ready = Unique("ready");
  std::wstring title = helper::kWindowTitle + Widen(suffix);
  EXPECT_EQ(nullptr, os.FindWindowByTitle(title.c_str()));
  ChildProcess child;
  StartHelper(child, {"window", suffix, ready}, ready);
  if (HasFatalFailure())
    return;

  platform::Window window = os.FindWindowByTitle(title.c_str());
  ASSERT_NE(nullptr, window);
  EXPECT_EQ(nullptr, os.FindWindowByTitle((title + L"x").c_str()));
  EXPECT_EQ(helper::Answer(20, 3), os.SendMessageTo(window, helper::kAskMessage, 20, 3));
  EXPECT_EQ(helper::Answer(0, -1), os.SendMessageTo(window, helper::kAskMessage, 0, -1));
  // A bounded send waits for the answer as well, when it comes in time.
  intptr_t answer = 0;
  EXPECT_TRUE(os.SendMessageWithTimeout(window, helper::kAskMessage, 7, 1, kWaitMs, &answer))
      << os.LastError();
  EXPECT_EQ(helper::Answer(7, 1), answer);

  if (GetParam() == Ending::kQuits) {
    EXPECT_EQ(1, os.SendMessageTo(window, helper::kQuitMessage, 0, 0));
    EXPECT_EQ(0, child.Wait(kWaitMs));
  } else {
    child.Kill();
  }
  EXPECT_EQ(nullptr, os.FindWindowByTitle(title.c_str()));

  // The title is free for a new owner.
  platform::MessageWindow mine;
  EXPECT_TRUE(mine.Create(title.c_str(), nullptr, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowBetweenProcessesTest,
                         ::testing::Values(Ending::kQuits, Ending::kIsKilled),
                         [](const ::testing::TestParamInfo<Ending> &info) {
                           return info.param == Ending::kQuits ? "OwnerQuits" : "OwnerIsKilled";
                         });

struct Counter {
  int messages = 0;
};

intptr_t CountMessage(void *context, uint32_t message, uintptr_t wParam, intptr_t) {
  ++static_cast<Counter *>(context)->messages;
  return static_cast<intptr_t>(message + wParam);
}

// Creates window, counting into counter, and finds it by its title; nullptr when either fails.
platform::Window CreateCountingWindow(platform::Platform &os, const std::wstring &title,
                                      platform::MessageWindow &window, Counter &counter) {
  if (!window.Create(title.c_str(), CountMessage, &counter))
    return nullptr;
  return os.FindWindowByTitle(title.c_str());
}

TEST_F(NativePlatformTest, FindingAWindowNeverWaitsForItsOwner) {
  std::wstring title = helper::kWindowTitle + Widen(Unique("window"));
  Counter counter;
  platform::MessageWindow window;
  ASSERT_TRUE(window.Create(title.c_str(), CountMessage, &counter));
  // More lookups than a listening socket queues, while the owner does not pump.
  for (int i = 0; i < 200; ++i)
    ASSERT_NE(nullptr, os.FindWindowByTitle(title.c_str())) << "lookup " << i;
  EXPECT_EQ(0, window.PumpMessages(0)) << "lookups are not messages";
  EXPECT_EQ(0, counter.messages);
}

TEST_F(NativePlatformTest, OwnWindowAnswersItsThreadDirectlyAndOthersThroughThePump) {
  std::wstring title = helper::kWindowTitle + Widen(Unique("window"));
  Counter counter;
  platform::MessageWindow window;
  platform::Window found = CreateCountingWindow(os, title, window, counter);
  ASSERT_NE(nullptr, found);

  // From the owner's thread no pump is needed.
  EXPECT_EQ(0x0401 + 2, os.SendMessageTo(found, 0x0401, 2, 0));
  EXPECT_EQ(1, counter.messages);

  intptr_t fromThread = 0;
  std::thread sender([&] { fromThread = os.SendMessageTo(found, 0x0402, 5, 0); });
  int handled = 0;
  for (int i = 0; i < 100 && handled == 0; ++i)
    handled += window.PumpMessages(50);
  sender.join();
  EXPECT_EQ(1, handled);
  EXPECT_EQ(0x0402 + 5, fromThread);
  EXPECT_EQ(2, counter.messages);

  window.Destroy();
  EXPECT_EQ(nullptr, os.FindWindowByTitle(title.c_str()));
}

// Which call sends to the helper.
enum class Send { kUnbounded, kBounded };

void PrintTo(Send send, std::ostream *out) {
  *out << (send == Send::kUnbounded ? "unbounded" : "bounded");
}

class SendBackTest : public NativePlatformTest, public ::testing::WithParamInterface<Send> {};

TEST_P(SendBackTest, SenderHandlesWhatIsSentToItsOwnWindowsWhileItWaits) {
  std::string suffix = Unique("window"), back = Unique("back"), ready = Unique("ready");
  std::wstring backTitle = helper::kWindowTitle + Widen(back);
  Counter counter;
  platform::MessageWindow mine;
  ASSERT_TRUE(mine.Create(backTitle.c_str(), CountMessage, &counter));
  ChildProcess child;
  StartHelper(child, {"window", suffix, ready, back}, ready);
  if (HasFatalFailure())
    return;
  platform::Window window = os.FindWindowByTitle((helper::kWindowTitle + Widen(suffix)).c_str());
  ASSERT_NE(nullptr, window);

  // The helper answers with what this thread's window answered it meanwhile.
  intptr_t answer = 0;
  if (GetParam() == Send::kUnbounded)
    answer = os.SendMessageTo(window, helper::kAskMessage, 6, 0);
  else
    EXPECT_TRUE(os.SendMessageWithTimeout(window, helper::kAskMessage, 6, 0, kWaitMs, &answer))
        << os.LastError();
  EXPECT_EQ(static_cast<intptr_t>(helper::kAskBackMessage + 6), answer);
  EXPECT_EQ(1, counter.messages);

  EXPECT_EQ(1, os.SendMessageTo(window, helper::kQuitMessage, 0, 0));
  EXPECT_EQ(0, child.Wait(kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Sends, SendBackTest, ::testing::Values(Send::kUnbounded, Send::kBounded),
                         [](const ::testing::TestParamInfo<Send> &info) {
                           return info.param == Send::kUnbounded ? "Unbounded" : "Bounded";
                         });

struct MissingProgram {
  const char *name;
  const char *file;
  uint32_t error;
};

void PrintTo(const MissingProgram &c, std::ostream *out) {
  *out << c.file;
}

class MissingProgramTest : public NativePlatformTest, public ::testing::WithParamInterface<MissingProgram> {};

TEST_P(MissingProgramTest, LaunchReportsWhatIsMissing) {
  intptr_t result = os.ShellExecute("open", GetParam().file, "3 1 {A} {B} 2", nullptr, platform::kShowWindow);
  EXPECT_LE(result, 32);
  EXPECT_EQ(GetParam().error, os.LastError());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, MissingProgramTest,
    ::testing::Values(MissingProgram{"File", "kudovane-no-such-program.exe", platform::kErrorFileNotFound},
                      MissingProgram{"Folder", "plugins\\NoSuchFolder\\Missing.exe",
                                     3 /* ERROR_PATH_NOT_FOUND */}),
    [](const ::testing::TestParamInfo<MissingProgram> &info) { return info.param.name; });

TEST_F(NativePlatformTest, LaunchedProgramGetsTheParametersSplitAsWindowsDoes) {
  std::string out = Unique("args");
  // The program relative to the current folder, written with backslashes.
  std::string program = std::filesystem::relative(HelperProgram()).string();
  for (char &c : program) {
    if (c == '/')
      c = '\\';
  }
  std::string parameters =
      "args " + out + " \"two words\" plain \"say \\\"hi\\\"\" C:\\dir\\ \"tail\\\\\" \"\"";
  intptr_t result =
      os.ShellExecute("open", program.c_str(), parameters.c_str(), nullptr, platform::kShowWindow);
  ASSERT_GT(result, 32) << program << " error " << os.LastError();
  EXPECT_EQ("two words\nplain\nsay \"hi\"\nC:\\dir\\\ntail\\\n\n", WaitForFile(out, kWaitMs));
}

TEST_F(NativePlatformTest, BoundedSendToAWindowThatDoesNotPumpTimesOut) {
  std::wstring title = helper::kWindowTitle + Widen(Unique("window"));
  Counter counter;
  platform::MessageWindow window;
  platform::Window found = CreateCountingWindow(os, title, window, counter);
  ASSERT_NE(nullptr, found);

  // A send that waits for ever is answered, so that the test fails instead of hanging.
  BoundedSendOutcome outcome =
      SendFromAnotherThread(os, found, 0x0403, 1, 200, [&] { window.PumpMessages(100); });
  ASSERT_TRUE(outcome.returned);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(platform::kErrorTimeout, outcome.error);
  EXPECT_EQ(0, counter.messages);
}

TEST_F(NativePlatformTest, Utf8ToUtf16WritesTheTerminatorOrNothing) {
  const char text[] = "3|{A}|{B}";
  const int needed = sizeof(text);  // the units with the terminator
  char16_t out[32];
  ASSERT_EQ(needed, os.Utf8ToUtf16(text, out, 32));
  EXPECT_EQ(u"3|{A}|{B}", std::u16string(out));
  EXPECT_EQ(needed, os.Utf8ToUtf16(text, nullptr, 0)) << "capacity 0 asks for the size";
  EXPECT_EQ(0, os.Utf8ToUtf16(text, out, needed - 1));
  EXPECT_EQ(1, os.Utf8ToUtf16("", out, 1));
  EXPECT_EQ(u'\0', out[0]);
  // Whatever the system's code page: "场景 ü" in UTF-8 gives its four characters.
  ASSERT_EQ(5, os.Utf8ToUtf16("\xe5\x9c\xba\xe6\x99\xaf \xc3\xbc", out, 32));
  EXPECT_EQ(u"\u573a\u666f \u00fc", std::u16string(out));
}

TEST_F(NativePlatformTest, GuidsAreRandomVersion4) {
  platform::Guid first, second;
  ASSERT_TRUE(os.CreateGuid(&first));
  ASSERT_TRUE(os.CreateGuid(&second));
  EXPECT_NE(0, memcmp(&first, &second, sizeof(first)));
  for (const platform::Guid &guid : {first, second}) {
    EXPECT_EQ(0x4000, guid.data3 & 0xF000);
    EXPECT_EQ(0x80, guid.data4[0] & 0xC0);
  }
}

// Linux keeps each thread's scheduling policy: only the thread made background has it.
// Wine accepts Windows' boost setting but keeps none of it to read back
// (GetThreadPriorityBoost always says enabled), so there only the call's success shows.
TEST(ThreadsTest, OnlyTheThreadMadeBackgroundIsBackground) {
  bool made = false;
#ifdef _WIN32
  std::thread worker([&] { made = platform::MakeThreadBackground(); });
  worker.join();
  EXPECT_TRUE(made);
#else
  const auto isBackground = [] { return sched_getscheduler(0) == SCHED_BATCH; };
  bool background = false, otherBefore = true, otherAfter = true;
  std::thread other([&] { otherBefore = isBackground(); });
  other.join();
  std::thread worker([&] {
    made = platform::MakeThreadBackground();
    background = isBackground();
  });
  worker.join();
  std::thread later([&] { otherAfter = isBackground(); });
  later.join();
  EXPECT_TRUE(made);
  EXPECT_TRUE(background);
  EXPECT_FALSE(otherBefore);
  EXPECT_FALSE(otherAfter);
  EXPECT_FALSE(isBackground());
#endif
}

#ifndef _WIN32
// A session of the test's own in KUDOVANE_SESSION for the fixture's life; the one before
// comes back afterwards.
class SessionFolderTest : public NativePlatformTest {
protected:
  void SetUp() override {
    const char *given = std::getenv("KUDOVANE_SESSION");
    saved_ = given ? given : "";
    session = Unique("session");
    setenv("KUDOVANE_SESSION", session.c_str(), 1);
    folder = platform::posix::SessionFolderPath(session);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    setenv("KUDOVANE_SESSION", saved_.c_str(), 1);
    NativePlatformTest::TearDown();
  }

  bool FolderExists() const {
    std::error_code ignored;
    return std::filesystem::symlink_status(folder, ignored).type() != std::filesystem::file_type::not_found;
  }
  bool BlockExists(const std::string &name) const {
    return std::filesystem::exists("/dev/shm/kudovane." + session + "." + name);
  }
  // Opens and closes a block of this process's own, so that the session's lock is taken and let go.
  void UseOnce() {
    platform::Handle block = os.CreateSharedBlock(Widen(Unique("once")).c_str(), 64);
    ASSERT_NE(nullptr, block);
    os.CloseHandle(block);
  }

  std::string session;
  std::string folder;

private:
  std::string saved_;
};

TEST_F(SessionFolderTest, GoesWithTheLastWindowAndBlockOfThisProcess) {
  std::wstring name = Widen(Unique("block"));
  platform::Handle block = os.CreateSharedBlock(name.c_str(), 64);
  ASSERT_NE(nullptr, block);
  EXPECT_TRUE(FolderExists());
  platform::MessageWindow window;
  ASSERT_TRUE(window.Create(name.c_str(), nullptr, nullptr));
  os.CloseHandle(block);
  EXPECT_TRUE(FolderExists()) << "removed under a live window";
  EXPECT_NE(nullptr, os.FindWindowByTitle(name.c_str()));

  window.Destroy();
  EXPECT_FALSE(FolderExists());
  // Looking for a window makes no folder.
  EXPECT_EQ(nullptr, os.FindWindowByTitle(name.c_str()));
  EXPECT_FALSE(FolderExists());
}

// What another process holds keeps the folder; what it left when it was killed goes with
// the next user's lock.
TEST_F(SessionFolderTest, StaysWhileAnotherProcessHoldsABlockOrWindow) {
  const std::string blockName = Unique("held"), blockReady = Unique("ready-block");
  const std::string windowReady = Unique("ready-window"), suffix = Unique("window");
  ChildProcess blockOwner, windowOwner;
  StartHelper(blockOwner, {"block", blockName, "8192", blockReady}, blockReady);
  StartHelper(windowOwner, {"window", suffix, windowReady}, windowReady);
  if (HasFatalFailure())
    return;

  UseOnce();
  EXPECT_TRUE(FolderExists());
  blockOwner.Kill();
  blockOwner.Wait(kWaitMs);
  UseOnce();
  EXPECT_TRUE(FolderExists()) << "removed under the other process's window";

  windowOwner.Kill();
  windowOwner.Wait(kWaitMs);
  UseOnce();
  EXPECT_FALSE(FolderExists());
  EXPECT_FALSE(BlockExists(blockName)) << "the killed process's block is left";
}

// A folder holding anything but the lock is kept, and a link in the folder's place is
// neither followed nor removed: what it leads to stays as it was.
TEST_F(SessionFolderTest, KeepsAFolderWithOtherFilesAndNeverFollowsALink) {
  UseOnce();
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  { std::ofstream(folder + "/other") << "x"; }
  UseOnce();
  EXPECT_TRUE(std::filesystem::exists(folder + "/other"));
  std::filesystem::remove(folder + "/other");
  UseOnce();
  EXPECT_FALSE(FolderExists());

  TempFolder target("session-link");
  { std::ofstream(target.File("lock")) << "lock"; }
  { std::ofstream(target.File("keep")) << "keep"; }
  ASSERT_EQ(0, symlink(target.Path().c_str(), folder.c_str()));
  EXPECT_EQ(nullptr, os.CreateSharedBlock(Widen(Unique("linked")).c_str(), 64));
  platform::MessageWindow window;
  EXPECT_FALSE(window.Create(Widen(Unique("linked")).c_str(), nullptr, nullptr));
  EXPECT_TRUE(std::filesystem::is_symlink(folder));
  EXPECT_TRUE(std::filesystem::exists(target.File("lock")));
  EXPECT_TRUE(std::filesystem::exists(target.File("keep")));
}
#endif

}  // namespace
