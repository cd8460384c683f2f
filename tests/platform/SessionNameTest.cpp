// Which session names are taken: one plain name, the same rule on every system.
#include <gtest/gtest.h>

#include <string>

#include "platform/Session.h"

namespace {

TEST(SessionNameTest, OnePlainNameIsTakenAnythingElseRefused) {
  const struct {
    std::string name;
    bool plain;
  } cases[] = {
      {"default", true},
      {"run-1.a_b", true},
      {"A", true},
      {"...", true},
      {".hidden", true},
      {"a..b", true},
      {std::string(64, 'x'), true},
      {"", false},
      {".", false},
      {"..", false},
      {std::string(65, 'x'), false},
      {"a/b", false},
      {"../x", false},
      {"/tmp", false},
      {"a\\b", false},
      {"my run", false},
      {"tab\there", false},
      {"new\nline", false},
      {std::string("nul\0x", 5), false},
      {"\xE6\x8E\xA7", false},
      {"a:b", false},
      {"*", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::IsPlainSessionName(c.name), c.plain);
  }
}

}  // namespace
