// The main of every test program. Natively the program gets named blocks and windows of
// its own (KUDOVANE_SESSION with its process id added), so that test programs running side
// by side, of this build or another, never meet; its children inherit the session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/Platform.h"
#include "tests/support/ChildProcess.h"
#ifndef _WIN32
#include "platform/posix/Internal.h"
#endif

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  const char *given = std::getenv("KUDOVANE_SESSION");
  SetEnvironment("KUDOVANE_SESSION", std::string(given && *given ? given : "test") + "-" +
                                         std::to_string(platform::Native().ProcessId()));
  const int result = RUN_ALL_TESTS();
#ifndef _WIN32
  // The session's sockets and locks go with it.
  std::error_code ignored;
  std::filesystem::remove_all(platform::posix::SessionFolder(), ignored);
#endif
  return result;
}
