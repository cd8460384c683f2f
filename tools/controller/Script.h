// Scripts of actions for the controller: "wait SECONDS", "waitfile FILE [TEXT]", "send TEXT"
// and "quit", one a line; blank lines and lines starting with # are ignored.
#pragma once

#include <string>
#include <vector>

namespace tool {

struct ScriptAction {
  enum Kind { kWait, kWaitFile, kSend, kQuit };
  Kind kind = kQuit;
  // Line number in the script, from 1.
  int line = 0;
  // kWait: how long to wait.
  double seconds = 0;
  // kWaitFile: the file (UTF-8; in double quotes in the script when it holds blanks) that
  // must exist, and the text it must come to hold (empty: none) beyond where an earlier
  // wait on the same file found its own.
  std::string file;
  // kSend: the command as written in the script (UTF-8) and as it goes into the block;
  // kWaitFile: the text awaited.
  std::string text;
  std::u16string command;
};

// Parses a script's content; false with "fileName:line: what is wrong" in *error.
bool ParseScript(const std::string &content, const std::string &fileName, std::vector<ScriptAction> *actions,
                 std::string *error);
// Reads and parses the script file fileName.
bool LoadScript(const std::string &fileName, std::vector<ScriptAction> *actions, std::string *error);

}  // namespace tool
