// The controller's command line: the plugin's five launch arguments, or the send, play and
// status modes, each followed by options.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tool {

enum class Mode { Help, Version, Serve, Send, Play, Status };

// What the command line asks for.
struct Options {
  Mode mode = Mode::Help;
  // Serve: the identifiers of the plugin's launch arguments.
  std::string processId, sceneId, sourceId;
  // Send: the command text as given (UTF-8).
  std::string text;
  // Play, or serve with --play: the script file.
  std::string script;
  // Serve and play: stop after this many seconds unless the script quits first.
  double seconds = 30;
  // Send: how long the block stays open after writing, so that pollers see it.
  double holdSeconds = 2;
  bool holdGiven = false;
  // Send with --wait: how long to wait for a source to show the command; below 0, no wait.
  double waitSeconds = -1;
  // When not empty, every printed line is appended to this file too.
  std::string logFile;
};

// Reads an environment variable: false when it is not set, else its UTF-8 value in *value.
using Environment = std::function<bool(const char *name, std::string *value)>;

// The variables a launched controller reads, since the plugin passes it only the five
// arguments: they stand for --play, --log and --seconds, which the command line overrides.
extern const char kScriptVariable[];
extern const char kLogVariable[];
extern const char kSecondsVariable[];

// The process's own environment.
bool ProcessEnvironment(const char *name, std::string *value);

// True when the arguments (after the program name) take the launch form "3 PID SCENE SOURCE 2".
bool IsLaunchForm(const std::vector<std::string> &args);
// The leading arguments before the first --option: the launch arguments of the launch form.
std::vector<std::string> LeadingArguments(const std::vector<std::string> &args);
// Parses the arguments after the program name; false with a message in *error. The launch
// form takes its defaults from environment when one is given.
bool ParseArguments(const std::vector<std::string> &args, Options *options, std::string *error,
                    const Environment &environment = nullptr);
// Checks the launch arguments: five of them, "3", a process id of digits, two non-empty
// identifiers, "2". False with a message naming the first wrong one.
bool CheckLaunchArguments(const std::vector<std::string> &five, std::string *error);
// Reads a non-negative decimal number of seconds such as "2", "0.25" or ".5".
bool ParseSeconds(const std::string &text, double *seconds);
// The usage text shown by --help.
std::string Usage();
// The line shown by --version.
std::string VersionLine();

}  // namespace tool
