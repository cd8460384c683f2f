// What the cross-process notification tests and notify_window_helper agree on.
#pragma once

#include <cstdint>

namespace notify_helper {

// Sent by the test after its notifications: the helper writes what it received and exits.
// Messages are handled in order, so every earlier 1045 has been handled by then.
const uint32_t kQuitMessage = 0x0400 + 99;

}  // namespace notify_helper
