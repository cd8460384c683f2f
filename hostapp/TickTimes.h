// How long the sources' Ticks take: the longest one since the last look, and the longest
// of the run, each with the source and the frame it came from.
#pragma once

#include <chrono>
#include <string>

namespace hostapp {

struct LongestTick {
  std::chrono::steady_clock::duration time{0};
  std::string source;  // the source's element name, UTF-8
  long frame = 0;      // counted from 1; 0 when no source ticked
};

class TickTimes {
public:
  // One source's Tick of frame took time.
  void Add(std::chrono::steady_clock::duration time, const std::string &source, long frame);
  // The longest Tick since the last call (or the start); the next span starts empty.
  LongestTick TakeSpan();
  const LongestTick &Run() const { return run_; }

private:
  static void Keep(LongestTick &longest, std::chrono::steady_clock::duration time, const std::string &source,
                   long frame);

  LongestTick span_;
  LongestTick run_;
};

}  // namespace hostapp
