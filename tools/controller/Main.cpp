// kudovane-controller: a stand-in for the controller program that the plugin launches and
// talks to; see Usage() in Arguments.cpp.
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/Session.h"
#include "tools/controller/Arguments.h"
#include "tools/controller/Session.h"

namespace {

std::string DescribeArguments(const std::vector<std::string> &args) {
  std::string line = "started with " + std::to_string(args.size()) + " arguments:";
  for (const std::string &arg : args) {
    line += " [" + arg + "]";
  }
  return line;
}

}  // namespace

int main() {
  // On Windows from the wide command line, so that Unicode paths survive the ANSI code page.
  const std::vector<std::string> args = platform::ProcessArguments();
  tool::Options options;
  std::string error;
  const bool parsed = tool::ParseArguments(args, &options, &error, &tool::ProcessEnvironment);
  tool::Console console;
  if (parsed && !options.logFile.empty() && !console.OpenLog(options.logFile, &error)) {
    console.Fail("kudovane-controller: " + error);
    return tool::kExitBadInput;
  }
  if (tool::IsLaunchForm(args)) {
    console.Print(DescribeArguments(tool::LeadingArguments(args)));
  }
  if (!parsed) {
    console.Fail("kudovane-controller: " + error + "\nRun kudovane-controller --help for the usage.");
    return tool::kExitBadInput;
  }
  switch (options.mode) {
    case tool::Mode::Help:
      console.Print(tool::Usage());
      return tool::kExitDone;
    case tool::Mode::Version:
      console.Print(tool::VersionLine());
      return tool::kExitDone;
    case tool::Mode::Serve:
    case tool::Mode::Play:
    case tool::Mode::Send:
    case tool::Mode::Status:
      break;
  }
  const std::string sessionProblem = platform::SessionProblem();
  if (!sessionProblem.empty()) {
    console.Fail("kudovane-controller: " + sessionProblem);
    return tool::kExitBadInput;
  }
  if (options.mode == tool::Mode::Send)
    return tool::RunSend(options, console);
  if (options.mode == tool::Mode::Status)
    return tool::RunStatus(options, console);
  return tool::RunSession(options, console);
}
