// A bounded send from a thread of its own while the test's thread, which owns the window,
// does not pump.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>

#include "platform/Platform.h"

struct BoundedSendOutcome {
  bool returned = false;  // within the guard below
  bool answered = false;
  uint32_t error = 0;  // the sending thread's last error
};

// Sends message to window, bounded by timeoutMs, from another thread. A send that has not
// returned within 20 s, however long its bound, is freed by release() so that the test fails
// instead of hanging.
template <typename Release>
BoundedSendOutcome SendFromAnotherThread(platform::Platform &os, platform::Window window, uint32_t message,
                                         uintptr_t wParam, uint32_t timeoutMs, Release release) {
  std::future<BoundedSendOutcome> send = std::async(std::launch::async, [&] {
    BoundedSendOutcome outcome;
    intptr_t answer = 0;
    outcome.answered = os.SendMessageWithTimeout(window, message, wParam, 0, timeoutMs, &answer);
    outcome.error = os.LastError();
    return outcome;
  });
  const bool returned = send.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!returned)
    release();
  BoundedSendOutcome outcome = send.get();
  outcome.returned = returned;
  return outcome;
}
