// The controller's modes: serving the plugin (optionally playing a script), playing a
// script, and sending one command.
#pragma once

#include <cstdio>
#include <string>

#include "tools/controller/Arguments.h"

namespace tool {

// Exit codes of the program.
enum ExitCode {
  kExitDone = 0,
  kExitFailed = 1,
  kExitBadInput = 2,
  // send --wait: what became of the command when it was not shown.
  kExitFailedEverywhere = 3,
  kExitNotTaken = 4,
  kExitStillLoading = 5,
};

// Prints lines to standard output (errors to standard error), flushed at once, and appends
// each to the log file when one is open. With a log file, a console that only this process
// uses (on Windows one made for it at launch, as the plugin starts it) gets no lines: under
// Wine each write to such a console takes up to a second, which held a script back.
class Console {
public:
  Console() = default;
  ~Console();
  Console(const Console &) = delete;
  Console &operator=(const Console &) = delete;

  // Opens file for appending; false with a message.
  bool OpenLog(const std::string &file, std::string *error);
  void Print(const std::string &line);
  void Fail(const std::string &line);

private:
  void Log(const std::string &line);
  FILE *log_ = nullptr;
  bool logOnly_ = false;
};

// Serve (the launch form) and play: makes the blocks and the window, prints each
// notification and follows the script until its quit or the time limit.
int RunSession(const Options &options, Console &console);
// Writes options.text into the command block, waits for it with --wait, and holds the block open.
int RunSend(const Options &options, Console &console);
// Prints a line per source of the status block.
int RunStatus(const Options &options, Console &console);

}  // namespace tool
