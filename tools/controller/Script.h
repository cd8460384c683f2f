// Scripts of timed actions for the controller: "wait SECONDS", "send TEXT" and "quit",
// one a line; blank lines and lines starting with # are ignored.
#pragma once

#include <string>
#include <vector>

namespace tool {

struct ScriptAction {
  enum Kind { kWait, kSend, kQuit };
  Kind kind = kQuit;
  // Line number in the script, from 1.
  int line = 0;
  // kWait: how long to wait.
  double seconds = 0;
  // kSend: the command as written in the script (UTF-8) and as it goes into the block.
  std::string text;
  std::u16string command;
};

// Parses a script's content; false with "fileName:line: what is wrong" in *error.
bool ParseScript(const std::string &content, const std::string &fileName, std::vector<ScriptAction> *actions,
                 std::string *error);
// Reads and parses the script file fileName.
bool LoadScript(const std::string &fileName, std::vector<ScriptAction> *actions, std::string *error);

}  // namespace tool
