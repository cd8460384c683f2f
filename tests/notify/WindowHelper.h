// What the cross-process notification tests and notify_window_helper agree on.
#pragma once

#include <cstdint>

namespace notify_helper {

// Sent by the test after its notifications: the helper writes what it received and exits.
// Messages are handled in order, so every earlier 1045 has been handled by then.
const uint32_t kQuitMessage = 0x0400 + 99;

// Sent by the helper, while it handles a 1045, to the window named on its command line;
// the test's window answers it with kAskBackAnswer.
const uint32_t kAskBackMessage = 0x0400 + 98;
const intptr_t kAskBackAnswer = 77;
// How long the helper waits for that answer, so that it never waits for ever.
const uint32_t kAskBackTimeoutMs = 20000;

}  // namespace notify_helper
