// The built controller as another process, through the real platform backend: what it
// writes into the command block, and what it prints for each notification.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "controlkit/CommandText.h"
#include "platform/Platform.h"
#include "platform/Session.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tools/controller/Text.h"

namespace {

// The names through which the plugin and the controller meet, as the plugin has them.
const wchar_t kCommandBlockName[] = L"JXKudovane";
const wchar_t kNotificationBlockName[] = L"QuendrixFace";
const wchar_t kWindowTitle[] = L"QuendrixKudovane\u63a7\u5236\u53f0";
const uint32_t kNotifyMessage = 1045;
const uint32_t kBlockBytes = 8192;

// The stand-in controller in the run folder, which is the tests' current folder.
std::string ControllerProgram() {
#ifdef _WIN32
  return "Kudovane.exe";
#else
  return "./kudovane-controller";
#endif
}

// Checks condition every 10 ms until it holds or timeoutMs have passed.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A named block of 8192 bytes opened (or created) and mapped through the real backend.
struct OpenBlock {
  explicit OpenBlock(const wchar_t *name) {
    handle = platform::Native().CreateSharedBlock(name, kBlockBytes);
    view = handle ? static_cast<char16_t *>(platform::Native().MapView(handle, kBlockBytes)) : nullptr;
  }
  ~OpenBlock() {
    if (view) {
      platform::Native().UnmapView(view);
    }
    if (handle) {
      platform::Native().CloseHandle(handle);
    }
  }
  platform::Handle handle = nullptr;
  char16_t *view = nullptr;
};

std::u16string ReadCommandBlock() {
  OpenBlock block(kCommandBlockName);
  return block.view ? controlkit::ReadText(block.view, kBlockBytes / 2) : u"";
}

std::string ReadFile(const std::string &name) {
  std::string content;
  FILE *file = tool::OpenFile(name, "rb");
  if (!file) {
    return content;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    content.append(buffer, got);
  }
  std::fclose(file);
  return content;
}

void WriteFile(const std::string &name, const std::string &content, const char *mode = "wb") {
  FILE *file = tool::OpenFile(name, mode);
  ASSERT_NE(file, nullptr) << name;
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

TEST(ControllerProcess, SendWritesItsCommandIntoTheBlockAndExits) {
  // Non-ASCII path, with a character outside the BMP: the text crosses the command line
  // as UTF-8 (wide on Windows) and must arrive as UTF-16.
  const std::string text = "7|C:\\pics\\\xC3\xA4\xE6\x8E\xA7\xF0\x9F\x98\x80.gif|1|1";
  const std::u16string expected = u"7|C:\\pics\\\u00e4\u63a7\U0001F600.gif|1|1";
  TempFolder folder("tool-send");
  const std::string log = folder.File("send.log");
  OpenBlock held(kCommandBlockName);  // keeps the block after the controller is gone
  ASSERT_NE(held.view, nullptr);
  ChildProcess controller;
  ASSERT_TRUE(controller.Start(ControllerProgram(), {"send", text, "--hold", "0.2", "--log", log}));

  EXPECT_EQ(controller.Wait(15000), 0);
  EXPECT_EQ(tool::Utf16ToUtf8(ReadCommandBlock()), tool::Utf16ToUtf8(expected));
  // Natively it names the session it wrote to: a host in another one never sees the command.
  const std::string session = platform::SessionName();
  const std::string where = session.empty() ? "" : " of session \"" + session + "\"";
  EXPECT_TRUE(Contains(ReadFile(log), "wrote \"" + text + "\" into JXKudovane" + where + ";"))
      << ReadFile(log);
}

#ifndef _WIN32
// A session name that is not one plain name is refused before any block or window is made:
// the controller exits with the bad-input status and says why.
TEST(ControllerProcess, RefusedSessionNameEndsItAtStart) {
  TempFolder folder("tool-session");
  const std::string log = folder.File("refused.log");
  const std::string saved = std::getenv("KUDOVANE_SESSION") ? std::getenv("KUDOVANE_SESSION") : "";
  SetEnvironment("KUDOVANE_SESSION", "..");
  ChildProcess controller;
  const bool started = controller.Start(ControllerProgram(), {"send", "5|a.png|0|0", "--log", log});
  SetEnvironment("KUDOVANE_SESSION", saved);
  ASSERT_TRUE(started);

  EXPECT_EQ(controller.Wait(15000), 2);
  EXPECT_TRUE(Contains(ReadFile(log), "kudovane-controller: KUDOVANE_SESSION \"..\" is no session name"))
      << ReadFile(log);
  EXPECT_FALSE(Contains(ReadFile(log), "wrote")) << ReadFile(log);
}
#endif

TEST(ControllerProcess, ServingPrintsTheIdentifiersOfEachNotification) {
  TempFolder folder("tool-serve");
  const std::string log = folder.File("serve.log");
  const std::string script = folder.File("serve.txt");
  const std::string done = folder.File("done");
  // Serves until the test has seen what it sends.
  WriteFile(script, "waitfile \"" + done + "\"\nquit\n");
  ChildProcess controller;
  ASSERT_TRUE(controller.Start(ControllerProgram(), {"3", "4321", "{SCENE}", "{SOURCE}", "2", "--play",
                                                     script, "--seconds", "60", "--log", log}));
  platform::Window window = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    return (window = platform::Native().FindWindowByTitle(kWindowTitle)) != nullptr;
  })) << ReadFile(log);
  OpenBlock notification(kNotificationBlockName);
  ASSERT_NE(notification.view, nullptr);

  // As the plugin writes them: no terminator, and the second text shorter than the first.
  const struct {
    std::u16string text;
    std::string line;
  } notifications[] = {
      {u"3|{11111111-2222-3333-4444-555555555555}|{66666666-7777-8888-9999-AAAAAAAAAAAA}",
       "notified: scene {11111111-2222-3333-4444-555555555555} source "
       "{66666666-7777-8888-9999-AAAAAAAAAAAA}"},
      {u"3|{B}|{C}", "notified: scene {B} source {C}"},
  };
  for (const auto &sent : notifications) {
    std::copy(sent.text.begin(), sent.text.end(), notification.view);
    platform::Native().SendMessageTo(window, kNotifyMessage, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return Contains(ReadFile(log), sent.line + "\n"); })) << ReadFile(log);
  }
  WriteFile(done, "");
  EXPECT_EQ(controller.Wait(15000), 0);
  const std::string printed = ReadFile(log);
  EXPECT_TRUE(Contains(printed, "started with 5 arguments: [3] [4321] [{SCENE}] [{SOURCE}] [2]\n"))
      << printed;
  EXPECT_TRUE(Contains(printed, "] stopped at the script's quit\n")) << printed;
}

TEST(ControllerProcess, ServingEndsByItselfAtItsTimeLimitLeavingNoWindow) {
  TempFolder folder("tool-limit");
  const std::string log = folder.File("limit.log");
  ChildProcess controller;
  ASSERT_TRUE(controller.Start(ControllerProgram(),
                               {"3", "4321", "{SCENE}", "{SOURCE}", "2", "--seconds", "0.5", "--log", log}));
  EXPECT_EQ(controller.Wait(15000), 0);
  EXPECT_TRUE(Contains(ReadFile(log), "] stopped after 0.5 s\n")) << ReadFile(log);
  EXPECT_EQ(platform::Native().FindWindowByTitle(kWindowTitle), nullptr);
}

TEST(ControllerProcess, PlayFollowsItsScriptUntilQuit) {
  TempFolder folder("tool-play");
  const std::string script = folder.File("play.txt");
  const std::string log = folder.File("play.log");
  WriteFile(script, "# two commands\nsend 11|a.png|0|0\nwait 0.2\r\n\nsend 12|b.png|1|1\nwait 0.3\nquit\n");
  OpenBlock held(kCommandBlockName);  // keeps the block after the controller is gone
  ASSERT_NE(held.view, nullptr);
  ChildProcess controller;
  ASSERT_TRUE(controller.Start(ControllerProgram(), {"play", script, "--log", log}));

  EXPECT_EQ(controller.Wait(15000), 0);
  EXPECT_EQ(tool::Utf16ToUtf8(ReadCommandBlock()), "12|b.png|1|1") << ReadFile(log);
  const std::string printed = ReadFile(log);
  size_t at = 0;
  for (const char *line : {"] send 11|a.png|0|0\n", "] wait 0.2\n", "] send 12|b.png|1|1\n", "] wait 0.3\n",
                           "] quit\n", "] stopped at the script's quit\n"}) {
    at = printed.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in order in\n" << printed;
  }
}

// Each send waits for what the test lets the controller see: a file that appears, then a
// text in another file, and the same text again.
TEST(ControllerProcess, PlayWaitsUntilAFileExistsAndHoldsItsText) {
  TempFolder folder("tool-waitfile");
  const std::string script = folder.File("play.txt");
  const std::string log = folder.File("play.log");
  const std::string go = folder.File("go"), host = folder.File("host.log");
  // File names in quotes: a temporary folder may have blanks in its path.
  WriteFile(script, "waitfile \"" + go + "\"\nsend 21|a.png|0|0\nwaitfile \"" + host +
                        "\" shown a.png\nsend 22|b.png|0|0\nwaitfile \"" + host +
                        "\" shown a.png\nsend 23|c.png|0|0\nquit\n");
  OpenBlock held(kCommandBlockName);
  ASSERT_NE(held.view, nullptr);
  ChildProcess controller;
  ASSERT_TRUE(controller.Start(ControllerProgram(), {"play", script, "--log", log, "--seconds", "60"}));
  const auto waiting = [&](int count) {
    return WaitFor([&] {
      const std::string printed = ReadFile(log);
      size_t found = 0;
      for (size_t at = printed.find("] waitfile "); at != std::string::npos;
           at = printed.find("] waitfile ", at + 1))
        ++found;
      return found == static_cast<size_t>(count);
    });
  };

  ASSERT_TRUE(waiting(1)) << ReadFile(log);
  EXPECT_EQ(ReadCommandBlock(), u"");
  WriteFile(go, "");
  ASSERT_TRUE(waiting(2)) << ReadFile(log);
  EXPECT_EQ(tool::Utf16ToUtf8(ReadCommandBlock()), "21|a.png|0|0");
  WriteFile(host, "12:00:00 shown a.png\n");
  ASSERT_TRUE(waiting(3)) << ReadFile(log);
  // The text already found does not count for the next wait.
  EXPECT_EQ(tool::Utf16ToUtf8(ReadCommandBlock()), "22|b.png|0|0");
  WriteFile(host, "12:00:01 shown a.png\n", "ab");
  EXPECT_EQ(controller.Wait(15000), 0);
  EXPECT_EQ(tool::Utf16ToUtf8(ReadCommandBlock()), "23|c.png|0|0");
  EXPECT_TRUE(Contains(ReadFile(log), "] stopped at the script's quit\n")) << ReadFile(log);
}

TEST(ControllerProcess, BadArgumentsOrScriptExitWithTwo) {
  TempFolder folder("tool-bad");
  const std::string bad = folder.File("bad.txt");
  WriteFile(bad, "wait 1\nsend\n");
  const std::vector<std::vector<std::string>> cases = {
      {"3", "pid", "{S}", "{X}", "2"},
      {"3", "1", "{S}", "{X}"},
      {"send"},
      {"play", folder.File("missing.txt")},
      {"play", bad},
      {"3", "1", "{S}", "{X}", "2", "--seconds", "soon"},
  };
  for (const auto &arguments : cases) {
    SCOPED_TRACE(arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : ""));
    ChildProcess controller;
    ASSERT_TRUE(controller.Start(ControllerProgram(), arguments));
    EXPECT_EQ(controller.Wait(15000), 2);
  }
}

}  // namespace
