/*
 * Turns script text into a list of actions in line order, giving up at the first line that is
 * wrong. LoadScript gathers the file's bytes and hands them to ParseScript, which cuts them into
 * lines, drops indentation and passes each line with content to ParseLine. That picks the action
 * by keyword and leaves a waitfile argument to ParseWaitFile. The helpers report only what is
 * wrong; ParseScript puts the file name and line number in front.
 */
#include "Script.h"

#include <cstdio>
#include <memory>

#include "tools/controller/Arguments.h"
#include "tools/controller/Blocks.h"
#include "tools/controller/Text.h"

namespace tool {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits "FILE [TEXT]" of a waitfile line, FILE in double quotes when it holds blanks.
bool ParseWaitFile(const std::string &argument, ScriptAction *action, std::string *problem) {
  // Ends up just past the file name, closing quote included. For "a b" done, the quote is found at
  // 4, the name is the 3 characters from 1, and end becomes 5.
  size_t end = 0;
  if (!argument.empty() && argument[0] == '"') {
    end = argument.find('"', 1);
    if (end == std::string::npos) {
      *problem = "waitfile: the file name has no closing quote";
      return false;
    }
    action->file = argument.substr(1, end - 1);
    ++end;
  } else {
    while (end < argument.size() && !IsBlank(argument[end])) {
      ++end;
    }
    action->file = argument.substr(0, end);
  }
  // Catches a bare waitfile as well as an empty pair of quotes.
  if (action->file.empty()) {
    *problem = "waitfile needs a file name";
    return false;
  }
  // Only the quoted form can fail here, since the unquoted scan stops at a blank or at the end.
  if (end < argument.size() && !IsBlank(argument[end])) {
    *problem = "waitfile: a blank must follow the quoted file name";
    return false;
  }
  size_t start = end;
  while (start < argument.size() && IsBlank(argument[start])) {
    ++start;
  }
  // With no text, start equals the size, which substr accepts and answers with an empty string.
  action->text = argument.substr(start);
  return true;
}

// Parses one line that is neither blank nor a comment; false with what is wrong.
bool ParseLine(const std::string &line, ScriptAction *action, std::string *problem) {
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) {
    ++end;
  }
  const std::string keyword = line.substr(0, end);
  // The argument: verbatim for send (after one separator), trimmed for the others.
  const std::string rest = end < line.size() ? line.substr(end + 1) : std::string();
  // A copy, because send needs the blanks in rest: "send  x" with two blanks sends " x".
  std::string trimmed = rest;
  while (!trimmed.empty() && IsBlank(trimmed.front())) {
    trimmed.erase(0, 1);
  }
  while (!trimmed.empty() && IsBlank(trimmed.back())) {
    trimmed.pop_back();
  }
  if (keyword == "wait") {
    action->kind = ScriptAction::kWait;
    if (trimmed.empty()) {
      *problem = "wait needs a number of seconds";
      return false;
    }
    if (!ParseSeconds(trimmed, &action->seconds)) {
      *problem = "wait needs a number of seconds, got \"" + trimmed + "\"";
      return false;
    }
    return true;
  }
  if (keyword == "waitfile") {
    action->kind = ScriptAction::kWaitFile;
    return ParseWaitFile(trimmed, action, problem);
  }
  if (keyword == "send") {
    action->kind = ScriptAction::kSend;
    action->text = rest;
    // Tests rest, not trimmed, so a command of blanks alone gets as far as CheckCommandText.
    if (rest.empty()) {
      *problem = "send needs the command text";
      return false;
    }
    return CheckCommandText(rest, &action->command, problem);
  }
  if (keyword == "quit") {
    action->kind = ScriptAction::kQuit;
    if (!trimmed.empty()) {
      *problem = "quit takes nothing, got \"" + trimmed + "\"";
      return false;
    }
    return true;
  }
  *problem = "unknown action \"" + keyword + "\" (expected wait, waitfile, send or quit)";
  return false;
}

}  // namespace

bool ParseScript(const std::string &content, const std::string &fileName, std::vector<ScriptAction> *actions,
                 std::string *error) {
  // After a failure the list still holds the actions parsed before the bad line.
  actions->clear();
  // Skips a UTF-8 byte order mark, which would otherwise become part of the first keyword.
  size_t start = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int lineNumber = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) {
      end = content.size();
    }
    std::string line = content.substr(start, end - start);
    // On a last line without a newline this goes past the size and ends the loop.
    start = end + 1;
    // Counted before blank and comment lines are skipped, so numbers match what an editor shows.
    ++lineNumber;
    // Files with CRLF line ends are read in binary, so the carriage return is still there.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) {
      ++first;
    }
    if (first == line.size() || line[first] == '#') {
      continue;
    }
    ScriptAction action;
    action.line = lineNumber;
    std::string problem;
    if (!ParseLine(line.substr(first), &action, &problem)) {
      *error = fileName + ":" + std::to_string(lineNumber) + ": " + problem;
      return false;
    }
    actions->push_back(action);
  }
  return true;
}

bool LoadScript(const std::string &fileName, std::vector<ScriptAction> *actions, std::string *error) {
  // unique_ptr does not call its deleter on null, so a failed open never reaches fclose.
  std::unique_ptr<FILE, int (*)(FILE *)> file(OpenFile(fileName, "rb"), &std::fclose);
  if (!file) {
    *error = fileName + ": cannot open the script";
    return false;
  }
  std::string content;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    content.append(buffer, got);
  }
  // fread returns 0 both at the end and on an error; without this check a partly read script would
  // run.
  if (std::ferror(file.get())) {
    *error = fileName + ": cannot read the script";
    return false;
  }
  return ParseScript(content, fileName, actions, error);
}

}  // namespace tool
