// What only the POSIX stand-in does: Windows rules it copies (command-line splitting,
// UTF-8 decoding, launch errors), its queue of messages and its session namespaces.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/Internal.h"
#include "tests/platform/BoundedSend.h"

namespace {

struct SplitCase {
  const char *parameters;
  std::vector<std::string> arguments;
};

// The parameters in brackets, tabs shown as \t.
void PrintTo(const SplitCase &c, std::ostream *out) {
  *out << '[';
  for (const char *p = c.parameters; *p; ++p)
    *out << (*p == '\t' ? std::string("\\t") : std::string(1, *p));
  *out << ']';
}

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheArgumentsWindowsWould) {
  EXPECT_EQ(GetParam().arguments, platform::posix::SplitCommandLine(GetParam().parameters));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitCommandLineTest,
    ::testing::Values(SplitCase{"", {}}, SplitCase{" \t ", {}},
                      SplitCase{"3 1234 {A} {B} 2", {"3", "1234", "{A}", "{B}", "2"}},
                      SplitCase{"  a\t\tb  ", {"a", "b"}}, SplitCase{"\"two words\" x", {"two words", "x"}},
                      SplitCase{"a\"b c\"d", {"ab cd"}}, SplitCase{"\"\"", {""}},
                      SplitCase{"\"open", {"open"}},
                      // backslashes stay unless a quote follows them
                      SplitCase{"C:\\dir\\ a\\\\b", {"C:\\dir\\", "a\\\\b"}},
                      SplitCase{"a\\\"b", {"a\"b"}},                    // odd: literal quote
                      SplitCase{"\"a\\\\\" b", {"a\\", "b"}},           // even: half, and the quote ends
                      SplitCase{"a\\\\\\\"b", {"a\\\"b"}},              // three and a quote
                      SplitCase{"\"a \"\"b\"\" c\"", {"a \"b\" c"}}));  // "" inside quotes

TEST(SafeNameTest, EscapesAndShortensWithoutMergingNames) {
  using platform::posix::SafeName;
  EXPECT_EQ("Quendrix_Kudo-vane", SafeName("Quendrix_Kudo-vane", 64));
  EXPECT_EQ("a%2fb%25%e6%8e%a7", SafeName("a/b%\xe6\x8e\xa7", 64));

  // Long names differing only at their end stay apart, and no escape is cut in half.
  std::string longName(60, 'x');
  std::string first = SafeName(longName + "\xe6\x8e\xa7", 40),
              second = SafeName(longName + "\xe6\x8e\xa8", 40);
  EXPECT_LE(first.size(), 40u);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.substr(0, 23), std::string(23, 'x'));
  std::string escaped = SafeName(std::string(30, '/'), 40);
  EXPECT_EQ(std::string::npos, escaped.find("%~")) << escaped;
  EXPECT_EQ(std::string::npos, escaped.find("%2~")) << escaped;
}

struct Utf8Case {
  const char *text;
  std::u16string units;
};

// The bytes in hexadecimal, as the texts are mostly not printable.
void PrintTo(const Utf8Case &c, std::ostream *out) {
  for (const char *p = c.text; *p; ++p)
    *out << std::hex << (static_cast<unsigned>(*p) & 0xFF) << ' ';
}

class Utf8ToUtf16Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Test, ReplacesWhatIsNotUtf8) {
  char16_t out[16];
  int written = platform::Native().Utf8ToUtf16(GetParam().text, out, 16);
  ASSERT_EQ(static_cast<int>(GetParam().units.size()) + 1, written);
  EXPECT_EQ(GetParam().units, std::u16string(out, written - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8ToUtf16Test,
    ::testing::Values(Utf8Case{"\xe6\x8e\xa7\xe5\x88\xb6\xe5\x8f\xb0", u"\u63a7\u5236\u53f0"},
                      Utf8Case{"a\xf0\x9f\x98\x80", u"a\xd83d\xde00"},  // a surrogate pair
                      Utf8Case{"\xff"
                               "a",
                               u"\xfffd"
                               u"a"},
                      Utf8Case{"\xe6\x8e"
                               "a",
                               u"\xfffd"
                               u"a"},                                               // cut short
                      Utf8Case{"\xc0\xaf", u"\xfffd\xfffd"},                        // overlong
                      Utf8Case{"\xed\xa0\x80", u"\xfffd\xfffd\xfffd"},              // a surrogate
                      Utf8Case{"\xf4\x90\x80\x80", u"\xfffd\xfffd\xfffd\xfffd"}));  // past U+10FFFF

struct LaunchFailure {
  const char *name;
  const char *verb;
  bool makeFile;  // an existing file without execute permission
  uint32_t error;
};

void PrintTo(const LaunchFailure &c, std::ostream *out) {
  *out << c.name;
}

class LaunchFailureTest : public ::testing::TestWithParam<LaunchFailure> {};

TEST_P(LaunchFailureTest, ReportsTheReason) {
  std::string file = "kudovane-test-" + std::to_string(getpid()) + "-noexec";
  if (GetParam().makeFile)
    std::ofstream(file) << "#!/bin/sh\n";
  platform::Platform &os = platform::Native();
  intptr_t result = os.ShellExecute(GetParam().verb, file.c_str(), "", nullptr, platform::kShowWindow);
  EXPECT_LE(result, 32);
  EXPECT_EQ(GetParam().error, os.LastError());
  std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, LaunchFailureTest,
    ::testing::Values(LaunchFailure{"NotExecutable", "open", true, platform::kErrorAccessDenied},
                      LaunchFailure{"OtherVerb", "print", true, platform::kErrorInvalidParameter},
                      LaunchFailure{"Missing", nullptr, false, platform::kErrorFileNotFound}),
    [](const ::testing::TestParamInfo<LaunchFailure> &info) { return info.param.name; });

long MinorFaultsOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// A launch copies none of our memory: pages written before it are written after it without
// faulting again, as they would once each after a fork (copy on write), in every thread of
// the host. The program is missing, which still goes through the intermediate process.
TEST(LaunchTest, PagesWrittenBeforeALaunchAreWrittenAfterItWithoutFaults) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer turns each vfork into a fork";
#endif
  std::vector<uint8_t> pages(size_t(16) << 20, 1);  // 4096 pages of 4 KiB
  const std::string missing = "kudovane-test-" + std::to_string(getpid()) + "-missing";
  platform::Platform &os = platform::Native();
  EXPECT_LE(os.ShellExecute("open", missing.c_str(), "", nullptr, platform::kShowWindow), 32);
  const long before = MinorFaultsOfThisThread();
  std::fill(pages.begin(), pages.end(), uint8_t(2));
  EXPECT_LT(MinorFaultsOfThisThread() - before, 64);
}

// An owner that has left a full queue of connections unanswered counts as hung: a bounded
// send fails at once instead of waiting to connect, whatever its time-out.
TEST(WindowQueueTest, BoundedSendToAHungOwnerFailsAtOnce) {
  platform::Platform &os = platform::Native();
  std::wstring title = L"kudovane-test-" + std::to_wstring(getpid()) + L"-hung";
  platform::MessageWindow window;
  ASSERT_TRUE(window.Create(title.c_str(), nullptr, nullptr));
  platform::Window found = nullptr;
  // Each lookup leaves a connection queued while the owner does not pump.
  for (int i = 0; i < 200; ++i)
    found = os.FindWindowByTitle(title.c_str());
  ASSERT_NE(nullptr, found);

  // The guard is far short of the time-out: a send that waits is freed with the window.
  BoundedSendOutcome outcome = SendFromAnotherThread(os, found, 0x0401, 0, 600000, [&] { window.Destroy(); });
  ASSERT_TRUE(outcome.returned);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(platform::kErrorTimeout, outcome.error);
}

// Two sessions of this process's own; restores KUDOVANE_SESSION on the way out, and
// removes the folders of the sessions used.
class SessionTest : public ::testing::Test {
protected:
  const std::string kPrefix = "kudovane-test-" + std::to_string(getpid());
  const std::string kSessions[2] = {kPrefix + "-a", kPrefix + "-b"};

  void SetUp() override {
    const char *session = getenv("KUDOVANE_SESSION");
    if (session)
      saved_ = session;
    hadSession_ = session != nullptr;
  }
  void TearDown() override {
    std::error_code ignored;
    for (const std::string &session : kSessions) {
      setenv("KUDOVANE_SESSION", session.c_str(), 1);
      std::filesystem::remove_all(platform::posix::SessionFolder(), ignored);
    }
    if (hadSession_)
      setenv("KUDOVANE_SESSION", saved_.c_str(), 1);
    else
      unsetenv("KUDOVANE_SESSION");
  }

private:
  std::string saved_;
  bool hadSession_ = false;
};

TEST_F(SessionTest, SessionsKeepTheirOwnBlocksAndWindows) {
  platform::Platform &os = platform::Native();
  std::wstring name = L"kudovane-test-" + std::to_wstring(getpid()) + L"-\u63a7";
  setenv("KUDOVANE_SESSION", kSessions[0].c_str(), 1);
  platform::Handle block = os.CreateSharedBlock(name.c_str(), 64);
  ASSERT_NE(nullptr, block);
  platform::MessageWindow window;
  ASSERT_TRUE(window.Create(name.c_str(), nullptr, nullptr));

  setenv("KUDOVANE_SESSION", kSessions[1].c_str(), 1);
  platform::Handle other = os.CreateSharedBlock(name.c_str(), 64);
  ASSERT_NE(nullptr, other);
  EXPECT_EQ(0u, os.LastError());
  EXPECT_EQ(nullptr, os.FindWindowByTitle(name.c_str()));
  os.CloseHandle(other);

  setenv("KUDOVANE_SESSION", kSessions[0].c_str(), 1);
  EXPECT_NE(nullptr, os.FindWindowByTitle(name.c_str()));
  window.Destroy();
  os.CloseHandle(block);
}

// A refused name makes and finds nothing, and leaves no folder or lock file anywhere: a
// name such as ".." would otherwise make the temporary folder itself the session's.
TEST_F(SessionTest, RefusedNameMakesNoFolderBlockOrWindow) {
  setenv("KUDOVANE_SESSION", kSessions[0].c_str(), 1);
  const std::filesystem::path base = std::filesystem::path(platform::posix::SessionFolder()).parent_path();
  ASSERT_FALSE(base.empty());
  std::error_code ignored;
  std::filesystem::remove_all(platform::posix::SessionFolder(), ignored);
  const bool parentHadLock = std::filesystem::exists(base.parent_path() / "lock");
  platform::Platform &os = platform::Native();
  std::wstring name = L"kudovane-test-" + std::to_wstring(getpid());
  for (const char *refused : {"..", ".", "a/b", "../..", "my run"}) {
    SCOPED_TRACE(refused);
    setenv("KUDOVANE_SESSION", refused, 1);

    EXPECT_EQ(platform::posix::SessionName(), "");
    EXPECT_EQ(platform::posix::SessionProblem(),
              std::string("KUDOVANE_SESSION \"") + refused +
                  "\" is no session name: a session name is one name of 1 to 64 letters, digits, '-', "
                  "'_' and '.', other than \".\" and \"..\"");
    EXPECT_EQ(platform::posix::SessionFolder(), "");
    EXPECT_EQ(nullptr, os.CreateSharedBlock(name.c_str(), 64));
    EXPECT_EQ(123u, os.LastError());
    platform::MessageWindow window;
    EXPECT_FALSE(window.Create(name.c_str(), nullptr, nullptr));
    EXPECT_EQ(nullptr, os.FindWindowByTitle(name.c_str()));
  }
  EXPECT_EQ(std::filesystem::exists(base.parent_path() / "lock"), parentHadLock);
  EXPECT_FALSE(std::filesystem::exists(base / "lock"));
}

}  // namespace
