// kudovane-controller: a stand-in for the controller program that the plugin launches and
// talks to; see Usage() in Arguments.cpp.
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

#include "tools/controller/Arguments.h"
#include "tools/controller/Session.h"
#include "tools/controller/Text.h"

namespace {

// The arguments after the program name, as UTF-8. Windows gives them from the wide command
// line so that Unicode paths survive the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char **argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) {
    return args;
  }
  for (int i = 1; i < count; ++i) {
    args.push_back(tool::Utf16ToUtf8(reinterpret_cast<const char16_t *>(wide[i])));
  }
  LocalFree(wide);
#else
  for (int i = 1; i < argc; ++i) {
    args.push_back(argv[i]);
  }
#endif
  return args;
}

std::string DescribeArguments(const std::vector<std::string> &args) {
  std::string line = "started with " + std::to_string(args.size()) + " arguments:";
  for (const std::string &arg : args) {
    line += " [" + arg + "]";
  }
  return line;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args = ProgramArguments(argc, argv);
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
      return tool::RunSession(options, console);
    case tool::Mode::Send:
      return tool::RunSend(options, console);
  }
  return tool::kExitDone;
}
