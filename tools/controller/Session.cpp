#include "Session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "controller/StatusLayout.h"
#include "kudovane_control.h"
#include "platform/Platform.h"
#include "tools/controller/Blocks.h"
#include "tools/controller/Report.h"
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

// Closes a controller handle of the library.
struct ControllerClose {
  void operator()(kudovane_controller *controller) const { kudovane_close(controller); }
};
using Controller = std::unique_ptr<kudovane_controller, ControllerClose>;

// Opens the library's handle on the command block; false with the library's message.
bool OpenController(Controller *controller, std::string *error) {
  kudovane_controller *opened = nullptr;
  if (kudovane_open(&opened) != KUDOVANE_OK) {
    *error = kudovane_last_error();
    return false;
  }
  controller->reset(opened);
  return true;
}

// What a serving controller holds: the library's handle with its blocks and window.
struct Session {
  explicit Session(Console &output) : console(output) {}

  double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
  // Prints line after the seconds since start.
  void Print(const std::string &line) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%8.3f] ", Elapsed());
    console.Print(stamp + line);
  }
  // Handles window messages for up to ms milliseconds, printing each notification.
  void Pump(int ms) {
    kudovane_notification notification;
    const auto due = Clock::now() + std::chrono::milliseconds(ms);
    do {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
      if (kudovane_wait(controller.get(), static_cast<int>(std::max<long long>(left, 0)), &notification) !=
          KUDOVANE_OK) {
        return;
      }
      Print(DescribeNotification(notification));
    } while (Clock::now() < due);
  }

  Console &console;
  const Clock::time_point start = Clock::now();
  Controller controller;
  // For each file waited on, where the last waitfile found its text.
  std::map<std::string, size_t> fileSeen;
};

// Handles window messages until the session is until seconds old.
void PumpUntil(Session &session, double until) {
  for (double left = until - session.Elapsed(); left > 0; left = until - session.Elapsed()) {
    const int ms = static_cast<int>(std::ceil(left * 1000));
    session.Pump(std::min(ms, kLongestPumpMs));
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
    session.Pump(std::min(kFileLookMs, static_cast<int>(std::ceil(left * 1000))));
  }
}

// Whether standard output is a console that no other process is attached to.
bool OutputIsOwnConsole() {
#ifdef _WIN32
  DWORD mode = 0;
  DWORD processes[2];
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) && GetConsoleProcessList(processes, 2) == 1;
#else
  return false;
#endif
}

std::string LongCommandWarning(const std::u16string &command) {
  return "warning: the command has " + std::to_string(command.size()) +
         " characters; the plugin reads only the first " + std::to_string(kPluginReadLimit);
}

// Makes the blocks and the window; false with a message.
bool OpenSession(Session &session, std::string *error) {
  if (!OpenController(&session.controller, error))
    return false;
  if (kudovane_open_window(session.controller.get()) != KUDOVANE_OK) {
    *error = kudovane_last_error();
    return false;
  }
  return true;
}

// Where the blocks and window are: the session natively, where names live in one.
std::string Where() {
  const char *session = kudovane_session();
  return session ? std::string(" of session \"") + session + "\"" : std::string();
}

// Every source of the status block; false with the library's error.
bool ListSources(kudovane_controller *controller, std::vector<kudovane_source_status> *sources) {
  int count = 0;
  sources->assign(status::kEntryCount, kudovane_source_status());
  if (kudovane_list_sources(controller, sources->data(), static_cast<int>(sources->size()), &count) !=
      KUDOVANE_OK)
    return false;
  sources->resize(std::min<size_t>(static_cast<size_t>(count), sources->size()));
  return true;
}

// Waits for the command just written and prints what became of it; the exit code that says so.
int WaitUntilShown(kudovane_controller *controller, double seconds, Console &console) {
  const int32_t id = kudovane_last_id(controller);
  kudovane_outcome outcome = KUDOVANE_OUTCOME_NOT_TAKEN;
  const double limitMs = std::min(seconds * 1000.0, 2147483647.0);
  const kudovane_result result = kudovane_wait_shown(controller, id, static_cast<int>(limitMs), &outcome);
  std::vector<kudovane_source_status> sources;
  if ((result != KUDOVANE_OK && result != KUDOVANE_TIMEOUT) || !ListSources(controller, &sources)) {
    console.Fail(kudovane_last_error());
    return kExitFailed;
  }
  const std::string sentence = OutcomeSentence(id, outcome, seconds, sources);
  switch (outcome) {
    case KUDOVANE_OUTCOME_SHOWN:
      console.Print(sentence);
      return kExitDone;
    case KUDOVANE_OUTCOME_FAILED:
      console.Fail(sentence);
      return kExitFailedEverywhere;
    case KUDOVANE_OUTCOME_STILL_LOADING:
      console.Fail(sentence);
      return kExitStillLoading;
    case KUDOVANE_OUTCOME_NOT_TAKEN:
      break;
  }
  console.Fail(sentence);
  return kExitNotTaken;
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
      if (kudovane_write_text(session.controller.get(), action.text.c_str()) != KUDOVANE_OK) {
        session.Print("send failed: " + std::string(kudovane_last_error()));
        return true;
      }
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
  logOnly_ = OutputIsOwnConsole();
  return true;
}

void Console::Print(const std::string &line) {
  if (!logOnly_) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  }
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
                kWindowTitleText + "\", blocks QuendrixFace and JXKudovane" + Where() + "; stopping after " +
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
  Controller controller;
  if (!OpenController(&controller, &error)) {
    console.Fail(error);
    return kExitFailed;
  }
  if (kudovane_write_text(controller.get(), options.text.c_str()) != KUDOVANE_OK) {
    console.Fail(kudovane_last_error());
    return kExitBadInput;
  }
  const bool waits = options.waitSeconds >= 0;
  const double hold = waits && !options.holdGiven ? 0 : options.holdSeconds;
  console.Print(
      "wrote \"" + options.text + "\" into JXKudovane" + Where() +
      (waits ? "; waiting up to " + FormatSeconds(options.waitSeconds) + " s for a source to show it" : "") +
      "; holding the block open for " + FormatSeconds(hold) + " s" + (waits ? " after that" : "") +
      " so that pollers see it");
  if (command.size() > kPluginReadLimit) {
    console.Print(LongCommandWarning(command));
  }
  int code = kExitDone;
  if (waits) {
    code = WaitUntilShown(controller.get(), options.waitSeconds, console);
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(hold));
  console.Print("released JXKudovane");
  return code;
}

int RunStatus(const Options &, Console &console) {
  Controller controller;
  std::string error;
  if (!OpenController(&controller, &error)) {
    console.Fail(error);
    return kExitFailed;
  }
  std::vector<kudovane_source_status> sources;
  if (!ListSources(controller.get(), &sources)) {
    console.Fail(kudovane_last_error());
    return kExitFailed;
  }
  if (sources.empty()) {
    const char *session = kudovane_session();
    console.Print(std::string("no source is listed") +
                  (session ? std::string(" in session \"") + session + "\"" : "") +
                  ": no host with a Kudovane source runs");
  }
  for (const kudovane_source_status &source : sources) {
    console.Print(SourceLine(source));
  }
  return kExitDone;
}

}  // namespace tool
