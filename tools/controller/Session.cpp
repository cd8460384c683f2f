#include "Session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "tools/controller/Blocks.h"
#include "tools/controller/Script.h"
#include "tools/controller/Text.h"

namespace tool {

namespace {

using Clock = std::chrono::steady_clock;

// Longest single wait for window messages, so that the time limit is noticed promptly.
constexpr int kLongestPumpMs = 100;
// How often a waitfile action looks at its file.
constexpr int kFileLookMs = 10;

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// What a serving controller holds: the two blocks and its window. The window goes first
// on destruction, so no message arrives once the blocks are gone.
struct Session {
  explicit Session(Console &output) : console(output) {}

  double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
  // Prints line after the seconds since start.
  void Print(const std::string &line) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%8.3f] ", Elapsed());
    console.Print(stamp + line);
  }

  Console &console;
  const Clock::time_point start = Clock::now();
  SharedBlock notification;
  SharedBlock command;
  platform::MessageWindow window;
  // For each file waited on, where the last waitfile found its text.
  std::map<std::string, size_t> fileSeen;
};

intptr_t OnMessage(void *context, uint32_t message, uintptr_t, intptr_t) {
  if (message != kNotifyMessage) {
    return 0;
  }
  Session &session = *static_cast<Session *>(context);
  char16_t *units = session.notification.Units();
  const std::u16string text = ReadNotification(units, session.notification.UnitCount());
  session.Print(DescribeNotification(text));
  // The plugin writes no terminator: clear what was read so that a shorter next text stands alone.
  std::fill(units, units + text.size(), u'\0');
  return 0;
}

// Handles window messages until the session is until seconds old.
void PumpUntil(Session &session, double until) {
  for (double left = until - session.Elapsed(); left > 0; left = until - session.Elapsed()) {
    const int ms = static_cast<int>(std::ceil(left * 1000));
    session.window.PumpMessages(std::min(ms, kLongestPumpMs));
  }
}

// The whole content of a file; false when it cannot be opened (as while it does not exist).
bool ReadWholeFile(const std::string &name, std::string *content) {
  std::unique_ptr<FILE, int (*)(FILE *)> file(OpenFile(name, "rb"), &std::fclose);
  if (!file) {
    return false;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    content->append(buffer, got);
  }
  return true;
}

// Whether the file of a waitfile action exists and holds its text beyond what the last wait
// on that file found; the text found then counts as seen.
bool FileShows(Session &session, const ScriptAction &action) {
  std::string content;
  if (!ReadWholeFile(action.file, &content)) {
    return false;
  }
  size_t &seen = session.fileSeen[action.file];
  if (seen > content.size()) {
    seen = 0;  // the file was made anew
  }
  const size_t at = content.find(action.text, seen);
  if (at == std::string::npos) {
    return false;
  }
  seen = at + action.text.size();
  return true;
}

// Handles window messages until the action's file shows its text or the session is limit
// seconds old.
void PumpUntilFileShows(Session &session, const ScriptAction &action, double limit) {
  while (!FileShows(session, action)) {
    const double left = limit - session.Elapsed();
    if (left <= 0) {
      session.Print("gave up waiting for " + action.file + " at the time limit");
      return;
    }
    session.window.PumpMessages(std::min(kFileLookMs, static_cast<int>(std::ceil(left * 1000))));
  }
}

std::string LongCommandWarning(const std::u16string &command) {
  return "warning: the command has " + std::to_string(command.size()) +
         " characters; the plugin reads only the first " + std::to_string(kPluginReadLimit);
}

// Makes the blocks and the window; false with a message.
bool OpenSession(Session &session, std::string *error) {
  if (!session.notification.Open(kNotificationBlockName, error) ||
      !session.command.Open(kCommandBlockName, error)) {
    return false;
  }
  // A block that already existed may still hold an older notification.
  std::fill(session.notification.Units(), session.notification.Units() + session.notification.UnitCount(),
            u'\0');
  if (!session.window.Create(kWindowTitle, &OnMessage, &session)) {
    *error = std::string("could not create the window \"") + kWindowTitleText + "\"";
    return false;
  }
  return true;
}

// Runs one script action; false when it is the script's quit.
bool RunAction(Session &session, const ScriptAction &action, double limit) {
  switch (action.kind) {
    case ScriptAction::kWait:
      session.Print("wait " + FormatSeconds(action.seconds));
      PumpUntil(session, std::min(session.Elapsed() + action.seconds, limit));
      return true;
    case ScriptAction::kWaitFile:
      session.Print("waitfile " + action.file + (action.text.empty() ? "" : " " + action.text));
      PumpUntilFileShows(session, action, limit);
      return true;
    case ScriptAction::kSend:
      WriteCommand(session.command.Units(), action.command);
      session.Print("send " + action.text);
      if (action.command.size() > kPluginReadLimit) {
        session.Print(LongCommandWarning(action.command));
      }
      return true;
    case ScriptAction::kQuit:
      session.Print("quit");
      return false;
  }
  return false;
}

}  // namespace

Console::~Console() {
  if (log_) {
    std::fclose(log_);
  }
}

bool Console::OpenLog(const std::string &file, std::string *error) {
  log_ = OpenFile(file, "ab");
  if (!log_) {
    *error = file + ": cannot open the log file for appending";
    return false;
  }
  return true;
}

void Console::Print(const std::string &line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
  Log(line);
}

void Console::Fail(const std::string &line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  Log(line);
}

void Console::Log(const std::string &line) {
  if (!log_) {
    return;
  }
  std::fprintf(log_, "%s\n", line.c_str());
  std::fflush(log_);
}

int RunSession(const Options &options, Console &console) {
  std::vector<ScriptAction> actions;
  std::string error;
  if (!options.script.empty() && !LoadScript(options.script, &actions, &error)) {
    console.Fail(error);
    return kExitBadInput;
  }
  Session session(console);
  if (!OpenSession(session, &error)) {
    console.Fail(error);
    return kExitFailed;
  }
  // The process id lets whoever started the plugin's host end a controller left running.
  session.Print("serving as process " + std::to_string(platform::Current().ProcessId()) + ": window \"" +
                kWindowTitleText + "\", blocks QuendrixFace and JXKudovane; stopping after " +
                FormatSeconds(options.seconds) + " s" + (actions.empty() ? "" : " or at the script's quit"));
  bool quit = false;
  for (size_t i = 0; i < actions.size() && !quit && session.Elapsed() < options.seconds; ++i) {
    quit = !RunAction(session, actions[i], options.seconds);
  }
  if (!quit) {
    PumpUntil(session, options.seconds);
  }
  session.Print(quit ? "stopped at the script's quit"
                     : "stopped after " + FormatSeconds(options.seconds) + " s");
  return kExitDone;
}

int RunSend(const Options &options, Console &console) {
  std::u16string command;
  std::string error;
  if (!CheckCommandText(options.text, &command, &error)) {
    console.Fail(error);
    return kExitBadInput;
  }
  SharedBlock block;
  if (!block.Open(kCommandBlockName, &error)) {
    console.Fail(error);
    return kExitFailed;
  }
  WriteCommand(block.Units(), command);
  console.Print("wrote \"" + options.text + "\" into JXKudovane; holding the block open for " +
                FormatSeconds(options.holdSeconds) + " s so that pollers see it");
  if (command.size() > kPluginReadLimit) {
    console.Print(LongCommandWarning(command));
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(options.holdSeconds));
  console.Print("released JXKudovane");
  return kExitDone;
}

}  // namespace tool
