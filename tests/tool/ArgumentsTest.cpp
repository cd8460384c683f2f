// The controller's command line: the plugin's five launch arguments and the modes' options.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/controller/Arguments.h"

namespace {

using tool::Mode;
using tool::Options;

// Each rejected row of five arguments spoils one position, and the expected fragment names that
// position. The last row shows that the fifth argument is compared as text: "02" is refused
// although its number is 2. The second row shows what is left open: process id 0 passes, and so do
// identifiers without braces.
TEST(LaunchArguments, AcceptOnlyThePluginsForm) {
  const struct {
    std::vector<std::string> five;
    const char *problem;  // part of the message, or nullptr when accepted
  } cases[] = {
      {{"3", "1234", "{A}", "{B}", "2"}, nullptr},
      {{"3", "0", "x", "y", "2"}, nullptr},
      {{"3", "1234", "{A}", "{B}"}, "five arguments 3 PID SCENE SOURCE 2, got 4"},
      {{"3", "1234", "{A}", "{B}", "2", "9"}, "got 6"},
      {{}, "got 0"},
      {{"4", "1234", "{A}", "{B}", "2"}, "first argument must be 3, got \"4\""},
      {{"3", "12a", "{A}", "{B}", "2"}, "process id (digits), got \"12a\""},
      {{"3", "-12", "{A}", "{B}", "2"}, "process id (digits), got \"-12\""},
      {{"3", "", "{A}", "{B}", "2"}, "process id (digits), got \"\""},
      {{"3", "1234", "", "{B}", "2"}, "scene identifier) is empty"},
      {{"3", "1234", "{A}", "", "2"}, "source identifier) is empty"},
      {{"3", "1234", "{A}", "{B}", "02"}, "fifth argument must be 2, got \"02\""},
  };
  for (const auto &c : cases) {
    std::string error;
    const bool accepted = tool::CheckLaunchArguments(c.five, &error);
    // The trace shows the process id, the value that varies most between rows. The size test
    // matters for the row with no arguments, where five[1] would be out of range.
    SCOPED_TRACE(c.five.size() > 1 ? c.five[1] : "");
    EXPECT_EQ(accepted, c.problem == nullptr) << error;
    if (c.problem) {
      // Only a fragment is searched for, so the rest of the message can be reworded without
      // touching the table.
      EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
  }
}

TEST(ProgramArguments, ParseEachModeWithItsOptions) {
  Options options;
  std::string error;
  ASSERT_TRUE(tool::ParseArguments(
      {"3", "99", "{S}", "{X}", "2", "--play", "demo.txt", "--seconds", "1.5", "--log", "c.log"}, &options,
      &error))
      << error;
  EXPECT_EQ(options.mode, Mode::Serve);
  EXPECT_EQ(options.processId, "99");
  EXPECT_EQ(options.sceneId, "{S}");
  EXPECT_EQ(options.sourceId, "{X}");
  EXPECT_EQ(options.script, "demo.txt");
  EXPECT_DOUBLE_EQ(options.seconds, 1.5);
  EXPECT_EQ(options.logFile, "c.log");

  ASSERT_TRUE(tool::ParseArguments({"3", "99", "{S}", "{X}", "2"}, &options, &error)) << error;
  EXPECT_TRUE(options.script.empty());
  EXPECT_DOUBLE_EQ(options.seconds, 30);

  ASSERT_TRUE(tool::ParseArguments({"send", "7|C:\\pics\\a.gif|1|1", "--hold", "0"}, &options, &error))
      << error;
  EXPECT_EQ(options.mode, Mode::Send);
  EXPECT_EQ(options.text, "7|C:\\pics\\a.gif|1|1");
  EXPECT_DOUBLE_EQ(options.holdSeconds, 0);

  ASSERT_TRUE(tool::ParseArguments({"send", "1|a|0|0"}, &options, &error)) << error;
  EXPECT_DOUBLE_EQ(options.holdSeconds, 2);
  EXPECT_LT(options.waitSeconds, 0);

  ASSERT_TRUE(tool::ParseArguments({"send", "1|a|0|0", "--wait", "2.5"}, &options, &error)) << error;
  EXPECT_DOUBLE_EQ(options.waitSeconds, 2.5);
  EXPECT_FALSE(options.holdGiven);

  ASSERT_TRUE(tool::ParseArguments({"status"}, &options, &error)) << error;
  EXPECT_EQ(options.mode, Mode::Status);
  ASSERT_TRUE(tool::ParseArguments({"status", "--log", "s.log"}, &options, &error)) << error;
  EXPECT_EQ(options.logFile, "s.log");

  ASSERT_TRUE(tool::ParseArguments({"play", "s.txt", "--seconds", "5"}, &options, &error)) << error;
  EXPECT_EQ(options.mode, Mode::Play);
  EXPECT_EQ(options.script, "s.txt");

  ASSERT_TRUE(tool::ParseArguments({"send", "1|a|0|0", "--help"}, &options, &error)) << error;
  EXPECT_EQ(options.mode, Mode::Help);
  EXPECT_NE(tool::Usage().find("KUDOVANE_SESSION"), std::string::npos);

  ASSERT_TRUE(tool::ParseArguments({"--version"}, &options, &error)) << error;
  EXPECT_EQ(options.mode, Mode::Version);
  EXPECT_EQ(tool::VersionLine(), std::string("kudovane-controller ") + KUDOVANE_VERSION);
}

// A launched controller gets only the five arguments; the environment stands in for the
// options, and options given on the command line still win.
TEST(ProgramArguments, LaunchFormTakesItsDefaultsFromTheEnvironment) {
  const std::vector<std::string> five = {"3", "99", "{S}", "{X}", "2"};
  const struct {
    const char *name;
    std::map<std::string, std::string> variables;
    std::vector<std::string> options;
    std::string script, log;
    double seconds;
  } cases[] = {
      {"none set", {}, {}, "", "", 30},
      {"all set",
       {{"KUDOVANE_CONTROLLER_SCRIPT", "demo.script"},
        {"KUDOVANE_CONTROLLER_LOG", "c.log"},
        {"KUDOVANE_CONTROLLER_SECONDS", "12.5"}},
       {},
       "demo.script",
       "c.log",
       12.5},
      {"empty values are unset",
       {{"KUDOVANE_CONTROLLER_SCRIPT", ""}, {"KUDOVANE_CONTROLLER_SECONDS", ""}},
       {},
       "",
       "",
       30},
      {"options win",
       {{"KUDOVANE_CONTROLLER_SCRIPT", "env.script"}, {"KUDOVANE_CONTROLLER_SECONDS", "9"}},
       {"--play", "arg.script", "--seconds", "3"},
       "arg.script",
       "",
       3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Looks names up in the row's map instead of the process's environment, so variables set on
    // the machine cannot change the result. An empty variable is still reported as found, with an
    // empty value, which leaves it to ParseArguments to treat it as unset.
    const tool::Environment environment = [&](const char *name, std::string *value) {
      auto found = c.variables.find(name);
      if (found == c.variables.end()) {
        return false;
      }
      *value = found->second;
      return true;
    };
    std::vector<std::string> args = five;
    // Options follow the five arguments, as on a real command line. In the last row --seconds 3
    // meets 9 from the environment, and 3 must come out.
    args.insert(args.end(), c.options.begin(), c.options.end());
    Options options;
    std::string error;
    ASSERT_TRUE(tool::ParseArguments(args, &options, &error, environment)) << error;
    EXPECT_EQ(options.mode, Mode::Serve);
    EXPECT_EQ(options.script, c.script);
    EXPECT_EQ(options.logFile, c.log);
    EXPECT_DOUBLE_EQ(options.seconds, c.seconds);
  }
}

TEST(ProgramArguments, EnvironmentIsOnlyForTheLaunchForm) {
  // Reports every name as set, with a number that cannot be parsed and a recognisable text for the
  // rest, so that any use of the environment shows in the result.
  const tool::Environment environment = [](const char *name, std::string *value) {
    *value = std::string(name) == "KUDOVANE_CONTROLLER_SECONDS" ? "soon" : "from-env";
    return true;
  };
  Options options;
  std::string error;
  // A bad value must fail the parse instead of falling back to 30 seconds, and the message names
  // the variable, since no --seconds was typed.
  EXPECT_FALSE(tool::ParseArguments({"3", "99", "{S}", "{X}", "2"}, &options, &error, environment));
  EXPECT_NE(error.find("KUDOVANE_CONTROLLER_SECONDS needs a positive number of seconds, got \"soon\""),
            std::string::npos)
      << error;

  // With the same environment play must succeed: reading it would bring the "soon" error or put
  // from-env in the log file.
  ASSERT_TRUE(tool::ParseArguments({"play", "s.txt"}, &options, &error, environment)) << error;
  EXPECT_EQ(options.script, "s.txt");
  EXPECT_TRUE(options.logFile.empty());
  EXPECT_DOUBLE_EQ(options.seconds, 30);
}

TEST(ProgramArguments, RejectWhatTheModesDoNotTake) {
  const struct {
    std::vector<std::string> args;
    const char *problem;
  } cases[] = {
      {{}, "no arguments"},
      {{"3", "99", "{S}", "{X}", "2", "--hold", "1"}, "unexpected argument \"--hold\""},
      {{"3", "99", "{S}", "{X}", "2", "--play"}, "--play needs a value"},
      {{"3", "99", "{S}", "{X}", "2", "--log", ""}, "--log needs a non-empty value"},
      {{"3", "99", "{S}", "{X}", "2", "--seconds", "0"}, "--seconds needs a positive number"},
      {{"3", "99", "{S}", "{X}", "2", "--seconds", "-1"}, "--seconds needs a positive number"},
      {{"3", "99", "{S}", "{X}", "--seconds", "1"}, "got 4"},
      {{"send"}, "send needs the command text"},
      {{"send", ""}, "the command is empty"},
      {{"send", "\xC3"}, "not valid UTF-8"},
      {{"send", "1|a|0|0", "--hold", "1s"}, "--hold needs a number of seconds, got \"1s\""},
      {{"send", "1|a|0|0", "--seconds", "1"}, "unexpected argument \"--seconds\""},
      {{"play"}, "play needs a script file"},
      {{"play", "--log", "x"}, "play needs a script file"},
      {{"play", "s.txt", "--play", "t.txt"}, "unexpected argument \"--play\""},
      // An option of no mode is named as unknown, wherever it stands.
      {{"--bogus"}, "unknown option --bogus"},
      {{"--seconds", "1"}, "--seconds belongs after a mode"},
      {{"send", "1|a|0|0", "--bogus"}, "unknown option --bogus"},
      {{"3", "99", "{S}", "{X}", "2", "--bogus", "1"}, "unknown option --bogus"},
      {{"play", "s.txt", "--bogus"}, "unknown option --bogus"},
      {{"send", "1|a|0|0", "--wait", "soon"}, "--wait needs a number of seconds, got \"soon\""},
      {{"send", "1|a|0|0", "--wait"}, "--wait needs a value"},
      {{"status", "--wait", "1"}, "unexpected argument \"--wait\""},
      {{"status", "extra"}, "unexpected argument \"extra\""},
      {{"status", "--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
  };
  for (const auto &c : cases) {
    Options options;
    std::string error;
    SCOPED_TRACE(c.problem);
    EXPECT_FALSE(tool::ParseArguments(c.args, &options, &error));
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
  }
}

}  // namespace
