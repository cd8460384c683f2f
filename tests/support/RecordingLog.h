// An animation decoder's log for tests: keeps every line told, warnings and log lines apart.
#pragma once

#include <string>
#include <vector>

#include "image/animation/Animation.h"

class RecordingLog : public AnimationLog {
public:
  void Warning(const std::wstring &line) override { warnings.push_back(line); }
  void Line(const std::wstring &line) override { lines.push_back(line); }
  bool Silent() const { return warnings.empty() && lines.empty(); }

  std::vector<std::wstring> warnings;
  std::vector<std::wstring> lines;
};
