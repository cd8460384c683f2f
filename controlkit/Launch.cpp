// The launched controller's command line, the session and the version.
#include <cstdio>
#include <string>
#include <vector>

#include "controlkit/Controller.h"
#include "platform/CommandLine.h"
#include "platform/Session.h"

namespace controlkit {

namespace {

const int kLaunchArguments = 5;

// Stricter than stoull, which skips leading spaces, takes a sign and throws when there are no
// digits.
bool IsDigits(const std::string &text) {
  if (text.empty())
    return false;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// The arguments after the program's name up to the first option ("--" and more), which
// belongs to the program.
int LeadingCount(int argc, const char *const *argv) {
  int count = 0;
  // For "prog 3 1234 A B 2 --log x" the count is 5; a null entry ends the run as an option does.
  while (count + 1 < argc && argv[count + 1] && std::string(argv[count + 1]).rfind("--", 0) != 0)
    ++count;
  return count;
}

// Why the arguments are not the plugin's five; empty when they are.
std::string LaunchProblem(int count, const char *const *five) {
  // Comes first: the tests below read five[0] to five[4] and need them all present.
  if (count != kLaunchArguments)
    return "expected the five arguments 3 PID SCENE SOURCE 2, got " + std::to_string(count);
  if (std::string(five[0]) != "3")
    return "the first argument must be 3, got \"" + std::string(five[0]) + "\"";
  const std::string id = five[1];
  // The order matters: digits and at most 10 of them keep stoull from throwing, and only then is
  // the value compared, which refuses 4294967296.
  if (!IsDigits(id) || id.size() > 10 || std::stoull(id) > UINT32_MAX)
    return "the second argument must be a process id (digits), got \"" + id + "\"";
  if (!*five[2])
    return "the third argument (the scene identifier) is empty";
  if (!*five[3])
    return "the fourth argument (the source identifier) is empty";
  if (std::string(five[4]) != "2")
    return "the fifth argument must be 2, got \"" + std::string(five[4]) + "\"";
  // A text of KUDOVANE_TEXT_SIZE bytes is refused too, as its terminator would not fit.
  if (std::string(five[2]).size() >= KUDOVANE_TEXT_SIZE || std::string(five[3]).size() >= KUDOVANE_TEXT_SIZE)
    return "an identifier is longer than " + std::to_string(KUDOVANE_TEXT_SIZE - 1) + " bytes";
  return std::string();
}

thread_local char sessionText[256];

}  // namespace

}  // namespace controlkit

using namespace controlkit;

extern "C" {

kudovane_result kudovane_parse_launch(int argc, const char *const *argv, kudovane_launch *launch) {
  if (!launch)
    return Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_parse_launch: no place for the arguments");
  // No argv: this process's own command line, the program's name first.
  std::vector<std::string> own;
  std::vector<const char *> ownArgv;
  if (!argv) {
    own = platform::ProcessArguments();
    // The empty entry stands where the program's name would be, so the indexes below fit both
    // cases. The pointers lead into own, which must stay unchanged while they are used.
    ownArgv.push_back("");
    for (const std::string &argument : own)
      ownArgv.push_back(argument.c_str());
    argc = static_cast<int>(ownArgv.size());
    argv = ownArgv.data();
  }
  *launch = kudovane_launch{};
  const int count = LeadingCount(argc, argv);
  const std::string problem = LaunchProblem(count, argv + 1);
  // launch has been zeroed by now, so a refused command line leaves no older values in it.
  if (!problem.empty())
    return Fail(KUDOVANE_BAD_LAUNCH, problem);
  launch->host_process_id = static_cast<uint32_t>(std::stoull(argv[2]));
  std::snprintf(launch->scene, sizeof launch->scene, "%s", argv[3]);
  std::snprintf(launch->source, sizeof launch->source, "%s", argv[4]);
  // 6, the index in argv of the program's first own option, or argc when there is none.
  launch->next_argument = 1 + kLaunchArguments;
  return KUDOVANE_OK;
}

const char *kudovane_session(void) {
  const std::string problem = platform::SessionProblem();
  if (!problem.empty()) {
    Fail(KUDOVANE_BAD_ARGUMENT, "kudovane_session: " + problem);
    return nullptr;
  }
  const std::string session = platform::SessionName();
  if (session.empty())
    return nullptr;
  std::snprintf(sessionText, sizeof sessionText, "%s", session.c_str());
  return sessionText;
}

const char *kudovane_version(void) {
  return KUDOVANE_VERSION;
}

}  // extern "C"
