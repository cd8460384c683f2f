#include "Arguments.h"

#include <cstdlib>

#ifdef _WIN32
#include <wchar.h>
#endif

#include "kudovane_control.h"
#include "tools/controller/Blocks.h"
#include "tools/controller/Text.h"

namespace tool {

const char kScriptVariable[] = "KUDOVANE_CONTROLLER_SCRIPT";
const char kLogVariable[] = "KUDOVANE_CONTROLLER_LOG";
const char kSecondsVariable[] = "KUDOVANE_CONTROLLER_SECONDS";

namespace {

// A bare "--" is too short to count, and "-h" is no option here either; callers that care about
// "-h" test for it themselves.
bool IsOption(const std::string &arg) {
  return arg.size() > 2 && arg.compare(0, 2, "--") == 0;
}

// The options of any mode; another option is unknown, not merely out of place.
bool IsKnownOption(const std::string &name) {
  for (const char *option : {"--play", "--seconds", "--log", "--hold", "--wait", "--help", "--version"}) {
    if (name == option) {
      return true;
    }
  }
  return false;
}

// Reads the options from args[first] on; each must be one of allowed and take a value.
bool ParseOptions(const std::vector<std::string> &args, size_t first, const std::vector<std::string> &allowed,
                  Options *options, std::string *error) {
  for (size_t i = first; i < args.size(); i += 2) {
    const std::string &name = args[i];
    bool known = false;
    for (const std::string &option : allowed) {
      known = known || name == option;
    }
    if (IsOption(name) && !IsKnownOption(name)) {
      *error = "unknown option " + name;
      return false;
    }
    if (!known) {
      *error = "unexpected argument \"" + name + "\"";
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = name + " needs a value";
      return false;
    }
    const std::string &value = args[i + 1];
    if (value.empty()) {
      *error = name + " needs a non-empty value";
      return false;
    }
    if (name == "--play") {
      options->script = value;
    } else if (name == "--log") {
      options->logFile = value;
    } else if (name == "--seconds") {
      if (!ParseSeconds(value, &options->seconds) || options->seconds <= 0) {
        *error = "--seconds needs a positive number of seconds, got \"" + value + "\"";
        return false;
      }
    } else if (name == "--hold") {
      if (!ParseSeconds(value, &options->holdSeconds)) {
        *error = "--hold needs a number of seconds, got \"" + value + "\"";
        return false;
      }
      options->holdGiven = true;
    } else if (name == "--wait") {
      if (!ParseSeconds(value, &options->waitSeconds)) {
        *error = "--wait needs a number of seconds, got \"" + value + "\"";
        return false;
      }
    }
  }
  return true;
}

// Takes the launch form's defaults from the environment's variables that are set and not empty.
bool ApplyEnvironment(const Environment &environment, Options *options, std::string *error) {
  std::string value;
  if (environment(kScriptVariable, &value) && !value.empty()) {
    options->script = value;
  }
  if (environment(kLogVariable, &value) && !value.empty()) {
    options->logFile = value;
  }
  // A bad number fails the launch here, before the command line's own options are read.
  if (environment(kSecondsVariable, &value) && !value.empty() &&
      (!ParseSeconds(value, &options->seconds) || options->seconds <= 0)) {
    *error = std::string(kSecondsVariable) + " needs a positive number of seconds, got \"" + value + "\"";
    return false;
  }
  return true;
}

// The order matters: the environment is applied before the options so that these override it, and
// the launch arguments are checked before five[1] to five[3] are read.
bool ParseLaunch(const std::vector<std::string> &args, Options *options, std::string *error,
                 const Environment &environment) {
  const std::vector<std::string> five = LeadingArguments(args);
  if (!CheckLaunchArguments(five, error)) {
    return false;
  }
  // An empty function means the caller wants no environment defaults.
  if (environment && !ApplyEnvironment(environment, options, error)) {
    return false;
  }
  options->mode = Mode::Serve;
  options->processId = five[1];
  options->sceneId = five[2];
  options->sourceId = five[3];
  // five ends at the first option, so its size is where the options start.
  return ParseOptions(args, five.size(), {"--play", "--seconds", "--log"}, options, error);
}

bool ParseSend(const std::vector<std::string> &args, Options *options, std::string *error) {
  if (args.size() < 2) {
    *error = "send needs the command text, as in: send \"7|C:\\pics\\a.gif|1|1\"";
    return false;
  }
  std::u16string units;
  if (!CheckCommandText(args[1], &units, error)) {
    return false;
  }
  options->mode = Mode::Send;
  options->text = args[1];
  return ParseOptions(args, 2, {"--hold", "--wait", "--log"}, options, error);
}

bool ParseStatus(const std::vector<std::string> &args, Options *options, std::string *error) {
  options->mode = Mode::Status;
  return ParseOptions(args, 1, {"--log"}, options, error);
}

bool ParsePlay(const std::vector<std::string> &args, Options *options, std::string *error) {
  // Unlike send, play refuses an option in this place, so "play --log f" reports the missing
  // script instead of taking "--log" as its name.
  if (args.size() < 2 || IsOption(args[1])) {
    *error = "play needs a script file";
    return false;
  }
  options->mode = Mode::Play;
  options->script = args[1];
  return ParseOptions(args, 2, {"--seconds", "--log"}, options, error);
}

}  // namespace

bool IsLaunchForm(const std::vector<std::string> &args) {
  if (args.empty()) {
    return false;
  }
  const std::string &first = args[0];
  return first != "send" && first != "play" && first != "status" && (first.empty() || first[0] != '-');
}

std::vector<std::string> LeadingArguments(const std::vector<std::string> &args) {
  size_t count = 0;
  while (count < args.size() && !IsOption(args[count])) {
    ++count;
  }
  return std::vector<std::string>(args.begin(), args.begin() + count);
}

// Returns a copy, since the C library's pointer may not outlast a later change to the environment.
// When the variable is not set, *value is left alone.
bool ProcessEnvironment(const char *name, std::string *value) {
#ifdef _WIN32
  // The wide environment keeps UTF-8 paths that the ANSI code page would lose.
  std::u16string wideName;
  if (!Utf8ToUtf16(name, &wideName)) {
    return false;
  }
  // wchar_t is 16 bits wide on Windows, so the casts only change the name of the unit type.
  const wchar_t *wide = _wgetenv(reinterpret_cast<const wchar_t *>(wideName.c_str()));
  if (!wide) {
    return false;
  }
  *value = Utf16ToUtf8(reinterpret_cast<const char16_t *>(wide));
#else
  const char *text = std::getenv(name);
  if (!text) {
    return false;
  }
  *value = text;
#endif
  return true;
}

bool ParseArguments(const std::vector<std::string> &args, Options *options, std::string *error,
                    const Environment &environment) {
  *options = Options();
  for (const std::string &arg : args) {
    if (arg == "--help" || arg == "-h") {
      return true;
    }
  }
  for (const std::string &arg : args) {
    if (arg == "--version") {
      options->mode = Mode::Version;
      return true;
    }
  }
  if (args.empty()) {
    *error = "no arguments";
    return false;
  }
  // A single-dash word is no mode, no launch argument and no option of this program.
  if (args[0].size() > 1 && args[0][0] == '-' && !IsOption(args[0])) {
    *error = "unknown option " + args[0];
    return false;
  }
  if (IsOption(args[0])) {
    *error = IsKnownOption(args[0])
                 ? args[0] + " belongs after a mode (send, play, status or the five arguments)"
                 : "unknown option " + args[0];
    return false;
  }
  if (args[0] == "send") {
    return ParseSend(args, options, error);
  }
  if (args[0] == "play") {
    return ParsePlay(args, options, error);
  }
  if (args[0] == "status") {
    return ParseStatus(args, options, error);
  }
  return ParseLaunch(args, options, error, environment);
}

// Leaves the rules to the library and passes on its message. The parsed launch is discarded, as
// ParseLaunch takes the identifiers from the strings themselves.
bool CheckLaunchArguments(const std::vector<std::string> &five, std::string *error) {
  // The library reads a command line: the program's name, then the arguments.
  std::vector<const char *> argv = {"kudovane-controller"};
  for (const std::string &argument : five) {
    // These pointers refer to the strings in five, which outlive the call below.
    argv.push_back(argument.c_str());
  }
  kudovane_launch launch;
  if (kudovane_parse_launch(static_cast<int>(argv.size()), argv.data(), &launch) != KUDOVANE_OK) {
    *error = kudovane_last_error();
    return false;
  }
  return true;
}

// Letting through only digits and one dot keeps signs, exponents, hexadecimal and "inf" away from
// strtod. "5." and ".5" pass; "", "." and "1.2.3" do not. *seconds changes only on success.
bool ParseSeconds(const std::string &text, double *seconds) {
  int digits = 0;
  int dots = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++dots;
    } else {
      return false;
    }
  }
  if (digits == 0 || dots > 1) {
    return false;
  }
  *seconds = std::strtod(text.c_str(), nullptr);
  return true;
}

std::string Usage() {
  return "Usage:\n"
         "  kudovane-controller 3 PID SCENE SOURCE 2 [--play SCRIPT] [--seconds N] [--log FILE]\n"
         "      Serve as the controller the plugin launches: create the blocks \"QuendrixFace\"\n"
         "      and \"JXKudovane\" and the window \"QuendrixKudovane\xE6\x8E\xA7\xE5\x88\xB6\xE5\x8F\xB0\", "
         "print each\n"
         "      notification (message 1045), and play SCRIPT if given.\n"
         "  kudovane-controller send TEXT [--wait SECONDS] [--hold SECONDS] [--log FILE]\n"
         "      Write TEXT (such as \"7|C:\\pics\\a.gif|1|1\") into \"JXKudovane\" as zero-terminated\n"
         "      UTF-16 and keep the block open for --hold SECONDS (default 2, or 0 with --wait)\n"
         "      so that pollers see it. With --wait, first wait up to SECONDS until a source\n"
         "      shows the command's picture, and say where, or why not.\n"
         "  kudovane-controller play SCRIPT [--seconds N] [--log FILE]\n"
         "      Serve like the first form and follow SCRIPT.\n"
         "  kudovane-controller status [--log FILE]\n"
         "      Print one line per source of the running hosts, from the block \"JXKudovaneStatus\":\n"
         "      scene, source, last command id (none before the first), state (loading, shown,\n"
         "      failed, empty), \"path\" and natural size WIDTHxHEIGHT; \"stale\" ends the line of\n"
         "      a source whose host has ended.\n"
         "\n"
         "Script lines: \"wait SECONDS\" (fractions allowed), \"send TEXT\" (the rest of the line),\n"
         "\"waitfile FILE [TEXT]\" (until FILE exists and holds TEXT beyond what the last wait on\n"
         "it found; FILE in double quotes if it has blanks), \"quit\"; blank lines and lines\n"
         "starting with # are ignored.\n"
         "Serving ends at the script's quit or after N seconds (default 30).\n"
         "--log FILE appends every printed line to FILE too.\n"
         "Started with the five arguments only, as the plugin starts it, the controller takes\n"
         "SCRIPT, FILE and N from the environment variables KUDOVANE_CONTROLLER_SCRIPT,\n"
         "KUDOVANE_CONTROLLER_LOG and KUDOVANE_CONTROLLER_SECONDS when they are set.\n"
         "The blocks and the window are those of one session: natively the session named by the\n"
         "environment variable KUDOVANE_SESSION (default \"default\"), which the host must share;\n"
         "on Windows the desktop session's. A session name is one name of 1 to 64 letters, digits,\n"
         "'-', '_' and '.', other than \".\" and \"..\"; any other is refused (exit code 2).\n"
         "--version prints the version.\n"
         "Exit codes: 0 done (send --wait: a source shows the picture), 1 a block or the window\n"
         "could not be made, 2 bad arguments or script; send --wait: 3 every source that took the\n"
         "command failed to load its picture, 4 no source took it in time, 5 sources took it but\n"
         "were still loading when the time ran out.\n";
}

std::string VersionLine() {
  return std::string("kudovane-controller ") + KUDOVANE_VERSION;
}

}  // namespace tool
