// The library's calls as a controller makes them: through the real backend (the blocks, the
// window and its notifications) and through the fake one (what the system refuses).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controlkit/CommandText.h"
#include "controlkit/Text.h"
#include "kudovane_control.h"
#include "platform/Platform.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakePlatform.h"

namespace {

const wchar_t kCommandBlockName[] = L"JXKudovane";
const wchar_t kNotificationBlockName[] = L"QuendrixFace";
// The escapes keep the title the same whatever encoding the compiler takes the source to be in.
const wchar_t kWindowTitle[] = L"QuendrixKudovane\u63a7\u5236\u53f0";

// unique_ptr skips its deleter when it holds null, so a failed open is never passed to
// kudovane_close.
struct Close {
  void operator()(kudovane_controller *controller) const { kudovane_close(controller); }
};
using Controller = std::unique_ptr<kudovane_controller, Close>;

// A failed open is recorded but does not stop the test, and the holder returned may be empty; a
// test that cannot go on without a controller asserts on it.
Controller Open() {
  kudovane_controller *controller = nullptr;
  EXPECT_EQ(kudovane_open(&controller), KUDOVANE_OK) << kudovane_last_error();
  return Controller(controller);
}

// A block opened through the real backend as the plugin opens it: a source that has polled
// holds the command block for its life.
struct HeldBlock {
  // A constructor cannot use gtest's ASSERT macros, so a failure to create or map leaves view
  // null, and the users of the block assert on that.
  explicit HeldBlock(const wchar_t *name) {
    handle = platform::Native().CreateSharedBlock(name, controlkit::kBlockBytes);
    view = handle ? static_cast<char16_t *>(platform::Native().MapView(handle, controlkit::kBlockBytes))
                  : nullptr;
  }
  // Undoes the constructor in reverse: the view goes before the handle it was mapped from. Either
  // may be null after a partial failure.
  ~HeldBlock() {
    if (view)
      platform::Native().UnmapView(view);
    if (handle)
      platform::Native().CloseHandle(handle);
  }
  // Reads up to the first zero, at most the whole block, and gives UTF-8 so that tests can compare
  // with plain literals. The view must be mapped.
  std::string Text() const {
    return controlkit::Utf16ToUtf8(controlkit::ReadText(view, controlkit::kBlockUnits));
  }

  platform::Handle handle = nullptr;
  char16_t *view = nullptr;
};

// Every test starts on an empty command block that a host's source holds.
class Commands : public ::testing::Test {
protected:
  // The ids a controller gives follow on from the block's text, so a block left filled would shift
  // the ids the tests expect. Zeroed, it makes the first id 1.
  void SetUp() override {
    ASSERT_NE(source_.view, nullptr);
    std::memset(source_.view, 0, controlkit::kBlockBytes);
  }
  // Held for the whole test, so the block and its text outlive the controllers that a test closes;
  // on Windows a named mapping goes away with its last handle and view.
  HeldBlock source_{kCommandBlockName};
};

// One controller takes the three steps in turn, so the ids run 1, -2, 3: a clear's id is negative,
// but it still uses up a number.
TEST_F(Commands, PicturesAndClearsGoIntoTheBlockWithNewIds) {
  Controller controller = Open();
  ASSERT_TRUE(controller);
  const struct {
    const char *path;  // nullptr: a clear
    int resizeA, resizeB;
    const char *text;
  } steps[] = {
      {"C:\\pics\\\xC3\xA4.png", 1, 0, "1|C:\\pics\\\xC3\xA4.png|1|0"},
      {nullptr, 0, 0, "-2|-|0|0"},
      {"b.gif", 0, 7, "3|b.gif|0|7"},
  };
  for (const auto &step : steps) {
    const kudovane_result result =
        step.path ? kudovane_show(controller.get(), step.path, step.resizeA, step.resizeB)
                  : kudovane_clear(controller.get());
    EXPECT_EQ(result, KUDOVANE_OK) << kudovane_last_error();
    EXPECT_EQ(source_.Text(), step.text);
    // The id reported must be the first field a poller would read. 64 units are more than the
    // longest of these texts needs.
    EXPECT_EQ(kudovane_last_id(controller.get()),
              controlkit::CommandId(controlkit::ReadText(source_.view, 64)));
  }
}

TEST_F(Commands, WhatThePluginWouldMisreadIsRefusedAndLeavesTheBlock) {
  Controller controller = Open();
  ASSERT_TRUE(controller);
  // Gives the block a known text, which must still be there after each refusal.
  ASSERT_EQ(kudovane_show(controller.get(), "a.png", 0, 0), KUDOVANE_OK);
  const struct {
    std::string path;
    const char *problem;
  } cases[] = {
      {"", "the path is empty"},
      {"a|b.png", "holds \"|\""},
      {"\xFF.png", "not valid UTF-8"},
      // The plugin reads 1023 characters: "2|" and "|0|0" leave 1017 for the path.
      {std::string(1018, 'p'), "the command would have 1024 UTF-16 characters; the plugin reads 1023"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(kudovane_show(controller.get(), c.path.c_str(), 0, 0), KUDOVANE_BAD_ARGUMENT);
    EXPECT_NE(std::string(kudovane_last_error()).find(c.problem), std::string::npos) << kudovane_last_error();
    EXPECT_EQ(source_.Text(), "1|a.png|0|0");
  }
  // The longest path that fits: 2 + 1017 + 4 = 1023. It comes after the loop because it replaces
  // the text the loop compares with.
  EXPECT_EQ(kudovane_show(controller.get(), std::string(1017, 'p').c_str(), 0, 0), KUDOVANE_OK)
      << kudovane_last_error();
  EXPECT_EQ(kudovane_show(nullptr, "a.png", 0, 0), KUDOVANE_BAD_ARGUMENT);
  EXPECT_EQ(kudovane_show(controller.get(), nullptr, 0, 0), KUDOVANE_BAD_ARGUMENT);
}

// A controller that restarts, or writes beside another, never repeats an id the sources
// may have applied: each continues from the id the block holds.
TEST_F(Commands, IdsContinueAcrossARestartAndBesideAnotherController) {
  {
    // The inner scope closes this controller before the next one opens, as a restart would; only
    // source_ keeps the block then.
    Controller first = Open();
    ASSERT_EQ(kudovane_show(first.get(), "a.png", 0, 0), KUDOVANE_OK);
    ASSERT_EQ(kudovane_show(first.get(), "b.png", 0, 0), KUDOVANE_OK);
    EXPECT_EQ(source_.Text(), "2|b.png|0|0");
  }
  Controller restarted = Open();
  // The last id is the controller's own, not the block's: nothing has been written through this
  // one yet, though the block holds 2.
  EXPECT_EQ(kudovane_last_id(restarted.get()), 0);
  ASSERT_EQ(kudovane_show(restarted.get(), "c.png", 0, 0), KUDOVANE_OK);
  EXPECT_EQ(source_.Text(), "3|c.png|0|0");

  Controller beside = Open();
  // Written text keeps the id it carries. 40 is ahead of the 3 that the other controller gave
  // last, so that one must go on with 41 and not 4.
  ASSERT_EQ(kudovane_write_text(beside.get(), "40|d.png|1|1"), KUDOVANE_OK);
  ASSERT_EQ(kudovane_show(restarted.get(), "e.png", 0, 0), KUDOVANE_OK);
  EXPECT_EQ(source_.Text(), "41|e.png|0|0");
  // This controller has given no id of its own, so the number comes from the block: 41 is held,
  // and the clear gets -42.
  ASSERT_EQ(kudovane_clear(beside.get()), KUDOVANE_OK);
  EXPECT_EQ(source_.Text(), "-42|-|0|0");
  beside.reset();
  restarted.reset();

  // A restart after a clear goes on past it.
  Controller again = Open();
  // The new controller finds -42 and counts on from its size without the sign, to 43.
  ASSERT_EQ(kudovane_show(again.get(), "f.png", 0, 0), KUDOVANE_OK);
  EXPECT_EQ(source_.Text(), "43|f.png|0|0");
}

// Raw text is limited by the block and not by the 1023 characters that kudovane_show keeps to:
// 8192 bytes are 4096 units, and one is kept for the ending zero, which leaves 4095.
TEST_F(Commands, TextIsWrittenAsItIsWithinTheBlock) {
  Controller controller = Open();
  const struct {
    std::string text;
    kudovane_result result;
    const char *problem;
  } cases[] = {
      {"7|C:\\pics\\a.gif|1|1", KUDOVANE_OK, ""},
      {"-22||0|0", KUDOVANE_OK, ""},  // the plugin ignores it: three fields
      {std::string(4095, '9'), KUDOVANE_OK, ""},
      {"", KUDOVANE_BAD_ARGUMENT, "the command is empty"},
      {"1|\xC3", KUDOVANE_BAD_ARGUMENT, "not valid UTF-8"},
      {std::string(4096, '9'), KUDOVANE_BAD_ARGUMENT,
       "the command has 4096 UTF-16 characters; the block holds 4095"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    // Taken anew for each case, since a refused text must leave whatever the last accepted one
    // wrote.
    const std::string before = source_.Text();
    EXPECT_EQ(kudovane_write_text(controller.get(), c.text.c_str()), c.result);
    EXPECT_EQ(source_.Text(), c.result == KUDOVANE_OK ? c.text : before);
    // For accepted texts the problem is empty, which is found in any string, so this line tests
    // the refusals alone.
    EXPECT_NE(std::string(kudovane_last_error()).find(c.problem), std::string::npos) << kudovane_last_error();
  }
}

// Writes each text into the notification block as the plugin does, without a terminator,
// and sends the message from another thread, each once the one before has been handled.
void NotifyFromAnotherThread(const std::vector<std::u16string> &texts) {
  // Opens the block a second time by name, as another process would, and looks the window up once,
  // so the window must be open before this thread starts. A failed ASSERT only leaves this
  // function; the test then sees its wait time out.
  HeldBlock block(kNotificationBlockName);
  platform::Window window = platform::Native().FindWindowByTitle(kWindowTitle);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(block.view, nullptr);
  for (const std::u16string &text : texts) {
    // With no zero written, a short text after a long one would be read with the long one's tail
    // unless the receiver had emptied the block in between.
    std::copy(text.begin(), text.end(), block.view);
    // The next text goes into the same block, so the send has to last until the window has read
    // this one; otherwise it would be overwritten.
    platform::Native().SendMessageTo(window, 1045, 0, 0);
  }
}

TEST(Window, NotificationsArriveInOrderAsTheyWereWritten) {
  Controller controller = Open();
  ASSERT_EQ(kudovane_open_window(controller.get()), KUDOVANE_OK) << kudovane_last_error();
  // A well-formed text has 3 as its first field and two more after it. The identifiers need not
  // look like GUIDs: "{B}" and "x" pass as they are.
  const struct {
    std::u16string text;
    int wellFormed;
    const char *scene, *source;
  } cases[] = {
      {u"3|{11111111-2222-3333-4444-555555555555}|{66666666-7777-8888-9999-AAAAAAAAAAAA}", 1,
       "{11111111-2222-3333-4444-555555555555}", "{66666666-7777-8888-9999-AAAAAAAAAAAA}"},
      // Shorter than the one before: nothing of that one is left after it.
      {u"3|{B}|{C}", 1, "{B}", "{C}"},
      {u"3|\u573a\u666f|x", 1, "\xE5\x9C\xBA\xE6\x99\xAF", "x"},
      {u"4|{B}|{C}", 0, "", ""},
      {u"3|{B}", 0, "", ""},
  };
  std::vector<std::u16string> texts;
  for (const auto &c : cases)
    texts.push_back(c.text);
  std::thread plugin(NotifyFromAnotherThread, texts);
  for (const auto &c : cases) {
    kudovane_notification notification;
    ASSERT_EQ(kudovane_wait(controller.get(), 15000, &notification), KUDOVANE_OK);
    // The text arrives whole even when it is not well formed; the scene and source are then empty
    // strings.
    EXPECT_EQ(notification.text, controlkit::Utf16ToUtf8(c.text));
    EXPECT_EQ(notification.well_formed, c.wellFormed) << notification.text;
    EXPECT_STREQ(notification.scene, c.scene);
    EXPECT_STREQ(notification.source, c.source);
  }
  // Once the thread has ended, every message has been sent and handled, so the wait of 0 ms below
  // would find any notification too many.
  plugin.join();
  kudovane_notification none;
  EXPECT_EQ(kudovane_wait(controller.get(), 0, &none), KUDOVANE_TIMEOUT);
}

TEST(Window, OneControllerOwnsTheWindowAtATime) {
  Controller first = Open();
  Controller second = Open();
  kudovane_notification notification;
  // Waiting needs the controller's own window, so this is a wrong call and not a timeout.
  EXPECT_EQ(kudovane_wait(second.get(), 0, &notification), KUDOVANE_BAD_ARGUMENT);
  EXPECT_NE(std::string(kudovane_last_error()).find("the window is not open"), std::string::npos);

  ASSERT_EQ(kudovane_open_window(first.get()), KUDOVANE_OK) << kudovane_last_error();
  // Opening twice through one controller is the caller's mistake; a window that another controller
  // holds is a different result, which the caller can tell apart.
  EXPECT_EQ(kudovane_open_window(first.get()), KUDOVANE_BAD_ARGUMENT);
  EXPECT_EQ(kudovane_open_window(second.get()), KUDOVANE_WINDOW_TAKEN);
  // Neither refused call may have taken down the first controller's window.
  EXPECT_NE(platform::Native().FindWindowByTitle(kWindowTitle), nullptr);
  // Closing the controller destroys its window and frees the title, and the second controller,
  // though refused before, can then open its own.
  first.reset();
  EXPECT_EQ(platform::Native().FindWindowByTitle(kWindowTitle), nullptr);
  EXPECT_EQ(kudovane_open_window(second.get()), KUDOVANE_OK) << kudovane_last_error();
}

// The count leaves out the program's name and stops at the first argument that starts with "--":
// {A} followed by --log gives 3, although a 2 comes after it. The process id has to fit 32 bits,
// so 4294967295 passes and 4294967296 does not.
TEST(Launch, TakesOnlyThePluginsFiveArguments) {
  const struct {
    std::vector<const char *> argv;
    const char *problem;  // nullptr when accepted
  } cases[] = {
      {{"c", "3", "1234", "{A}", "{B}", "2"}, nullptr},
      {{"c", "3", "4294967295", "x", "y", "2", "--play", "s.txt"}, nullptr},
      {{"c"}, "expected the five arguments 3 PID SCENE SOURCE 2, got 0"},
      {{"c", "3", "1234", "{A}", "{B}"}, "got 4"},
      {{"c", "3", "1234", "{A}", "{B}", "2", "9"}, "got 6"},
      {{"c", "3", "1234", "{A}", "--log", "2"}, "got 3"},
      {{"c", "4", "1234", "{A}", "{B}", "2"}, "the first argument must be 3, got \"4\""},
      {{"c", "3", "12a", "{A}", "{B}", "2"}, "process id (digits), got \"12a\""},
      {{"c", "3", "-12", "{A}", "{B}", "2"}, "process id (digits), got \"-12\""},
      {{"c", "3", "4294967296", "{A}", "{B}", "2"}, "process id (digits), got \"4294967296\""},
      {{"c", "3", "1234", "", "{B}", "2"}, "the third argument (the scene identifier) is empty"},
      {{"c", "3", "1234", "{A}", "", "2"}, "the fourth argument (the source identifier) is empty"},
      {{"c", "3", "1234", "{A}", "{B}", "02"}, "the fifth argument must be 2, got \"02\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.argv.size() > 2 ? c.argv[2] : "none");
    kudovane_launch launch;
    const kudovane_result result =
        kudovane_parse_launch(static_cast<int>(c.argv.size()), c.argv.data(), &launch);
    if (!c.problem) {
      EXPECT_EQ(result, KUDOVANE_OK) << kudovane_last_error();
      EXPECT_EQ(launch.host_process_id, std::strtoul(c.argv[2], nullptr, 10));
      EXPECT_STREQ(launch.scene, c.argv[3]);
      EXPECT_STREQ(launch.source, c.argv[4]);
      // The index in argv just past the five arguments, where a controller's own options start;
      // with none it equals argc.
      EXPECT_EQ(launch.next_argument, 6);
      continue;
    }
    EXPECT_EQ(result, KUDOVANE_BAD_LAUNCH);
    EXPECT_NE(std::string(kudovane_last_error()).find(c.problem), std::string::npos) << kudovane_last_error();
  }
}

// Without argv the process's own command line is read: this test program's has options only.
TEST(Launch, ReadsTheProcessesOwnCommandLineWithoutArgv) {
  kudovane_launch launch;
  EXPECT_EQ(kudovane_parse_launch(0, nullptr, &launch), KUDOVANE_BAD_LAUNCH);
  // Options are not counted, hence 0 and not the number of words on the command line.
  EXPECT_NE(std::string(kudovane_last_error()).find("got 0"), std::string::npos) << kudovane_last_error();
  // With nowhere to put the result the call itself is wrong, which is told apart from a bad
  // launch.
  EXPECT_EQ(kudovane_parse_launch(0, nullptr, nullptr), KUDOVANE_BAD_ARGUMENT);
}

// What the system refuses comes back with its error, and nothing stays open.
TEST(Failures, ABlockTheSystemRefusesLeavesNoHandle) {
  const struct {
    bool failCreate, failMap;
    const char *problem;
  } cases[] = {
      {true, false, "could not create the shared block JXKudovane (system error 5)"},
      {false, true, "could not map 8192 bytes of the shared block JXKudovane (system error 8)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.problem);
    // A new fake for each case, so that its flags, handles and views start from nothing.
    FakePlatform fake;
    fake.failCreateBlock = c.failCreate;
    fake.failMapView = c.failMap;
    // Not NULL before, so that the call is seen to clear it.
    kudovane_controller *controller = reinterpret_cast<kudovane_controller *>(static_cast<uintptr_t>(1));
    EXPECT_EQ(kudovane_open(&controller), KUDOVANE_SYSTEM_ERROR);
    EXPECT_EQ(controller, nullptr);
    EXPECT_NE(std::string(kudovane_last_error()).find(c.problem), std::string::npos) << kudovane_last_error();
    EXPECT_EQ(fake.liveViews, 0);
    // When creation is refused the fake may have no such block to ask about; when mapping is
    // refused, the handle already created must have been closed again.
    if (fake.FindBlock(kCommandBlockName))
      EXPECT_EQ(fake.FindBlock(kCommandBlockName)->openHandles, 0);
  }
  EXPECT_EQ(kudovane_open(nullptr), KUDOVANE_BAD_ARGUMENT);
}

// A refused notification block opens no window, and a later try starts again from nothing.
TEST(Failures, ANotificationBlockTheSystemRefusesOpensNoWindow) {
  const struct {
    bool failCreate, failMap;
    const char *problem;
  } cases[] = {
      {true, false, "could not create the shared block QuendrixFace (system error 5)"},
      {false, true, "could not map 8192 bytes of the shared block QuendrixFace (system error 8)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.problem);
    FakePlatform fake;
    Controller controller = Open();
    fake.failCreateBlock = c.failCreate;
    fake.failMapView = c.failMap;
    EXPECT_EQ(kudovane_open_window(controller.get()), KUDOVANE_SYSTEM_ERROR);
    EXPECT_NE(std::string(kudovane_last_error()).find(c.problem), std::string::npos) << kudovane_last_error();
    EXPECT_EQ(platform::Native().FindWindowByTitle(kWindowTitle), nullptr);

    fake.failCreateBlock = fake.failMapView = false;
    ASSERT_EQ(kudovane_open_window(controller.get()), KUDOVANE_OK) << kudovane_last_error();
    EXPECT_EQ(fake.FindBlock(kNotificationBlockName)->openHandles, 1);
    controller.reset();
    EXPECT_EQ(fake.FindBlock(kNotificationBlockName)->openHandles, 0);
    EXPECT_EQ(fake.liveViews, 0);
  }
}

#ifndef _WIN32
// Natively the names live in the session KUDOVANE_SESSION names; a name that is not one plain
// name is refused, by kudovane_session and kudovane_open alike, with the reason.
TEST(Session, IsTheOneTheEnvironmentNames) {
  const std::string saved = std::getenv("KUDOVANE_SESSION") ? std::getenv("KUDOVANE_SESSION") : "";
  const struct {
    const char *given;    // nullptr: unset
    const char *session;  // nullptr: refused
  } cases[] = {{"run-1.a_b", "run-1.a_b"},       {"", "default"}, {nullptr, "default"},
               {"my run/\xE6\x8E\xA7", nullptr}, {"..", nullptr}, {"a/b", nullptr}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given ? c.given : "(unset)");
    if (c.given)
      SetEnvironment("KUDOVANE_SESSION", c.given);
    else
      RemoveEnvironment("KUDOVANE_SESSION");
    if (c.session) {
      EXPECT_STREQ(kudovane_session(), c.session);
      continue;
    }
    EXPECT_EQ(kudovane_session(), nullptr);
    EXPECT_NE(std::string(kudovane_last_error()).find("is no session name"), std::string::npos)
        << kudovane_last_error();
    kudovane_controller *controller = reinterpret_cast<kudovane_controller *>(1);
    EXPECT_EQ(kudovane_open(&controller), KUDOVANE_BAD_ARGUMENT);
    EXPECT_EQ(controller, nullptr);
    EXPECT_NE(std::string(kudovane_last_error()).find("KUDOVANE_SESSION \"" + std::string(c.given) + "\""),
              std::string::npos)
        << kudovane_last_error();
  }
  SetEnvironment("KUDOVANE_SESSION", saved);
}
#else
TEST(Session, IsNoneOnWindows) {
  EXPECT_EQ(kudovane_session(), nullptr);
}
#endif

}  // namespace
