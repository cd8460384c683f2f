// The pause between the rounds of a test thread's loop that polls another thread or drives a
// source as fast as it can. A short sleep: valgrind runs one thread at a time, and a thread
// that only yields in a loop keeps the ones it waits for from running there for seconds.
#pragma once

#include <chrono>
#include <thread>

inline void PauseBetweenRounds() {
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}
